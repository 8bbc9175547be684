// How far a show has come, kept from one run to the next: a show begins at
// the slide after the last one that its last run on this machine put on the
// screen, and players started together (a host's one per monitor) begin at
// the same slide, so they stay in step. Within a run nothing changes.
//
// The record is kept through the platform under a name made from the show's
// canvas and slide table, so an edited show begins afresh; a platform that
// keeps nothing (Windows) begins every show at slide 0. What is read back is
// outside input: anything but a record of this very show, with slides inside
// it, begins at slide 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Platform.h"
#include "show/ShowData.h"

namespace slidesaver {

// Players whose processes started less than this apart are taken as started
// together: the later ones begin where the first began.
constexpr std::int64_t kStartedTogetherMs = 5000;

// The show's own part of the name its record is kept under: 16 hex digits
// from its canvas, colour and slide table (names, times, offsets, effects,
// picture sizes).
std::string ShowProgressKey(const ShowData& show);

class ShowProgress {
 public:
  // Reads the record of the show's last run. Never throws.
  ShowProgress(Platform& platform, const ShowData& show);

  // The slide the show begins at: 0 to SlideCount - 1 (0 for a show without slides).
  std::int32_t StartingSlide() const { return first_; }

  // Slide index is on the screen now: the next run begins at the slide after
  // it. Nothing is kept once the system has asked the program to end, so a
  // player that is ending changes nothing for those that start meanwhile.
  void Shown(std::int32_t index);

 private:
  Platform& platform_;
  std::int32_t slideCount_;
  std::string name_;
  std::string key_;
  std::int64_t started_;
  std::int32_t first_ = 0;
  std::string kept_;  // the text this run kept last
};

}  // namespace slidesaver
