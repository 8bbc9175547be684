// The decoded pictures of the show's slides, as the show loop asks for them.
//
// A show whose distinct pictures, decoded, fit in the picture budget has them
// all decoded before the window shows. A larger one has every picture checked
// before the window shows as far as it can be without decoding it, its first
// slides' pictures decoded, and the rest decoded ahead in show order
// (wrapping) by worker threads while the show runs: the slides from the one
// on show onwards, at least the next two and a few pictures' worth, so each is
// ready at its turn. A picture no slide needs soon is released; one shared by
// several slides is decoded once while it is held.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"
#include "player/PictureDecoding.h"
#include "show/ShowData.h"

namespace slidesaver {

// What the decoded pictures may take before the show decodes ahead instead of
// all at once: SLIDESAVER_PICTURE_BUDGET (bytes) when it is set to a number,
// otherwise the smaller of 512 MiB and an eighth of the memory available now
// (0: not known).
std::uint64_t PictureBudget(std::uint64_t availableMemory);

class SlidePictures {
 public:
  // Checks and decodes what has to be ready before the window shows; throws
  // ShowFailure as DecodeSlidePictures does (the first failing slide in slide
  // order), also when what is held at once and the three surfaces would take
  // more than memoryLimit (0: no limit). threads: 0 for one per core. Once the
  // platform has a stop pending, StopBeforeShow is thrown. firstSlide: the
  // slide the show begins at, from which a show decoded ahead decodes.
  SlidePictures(Platform& platform, const ShowData& show, const std::string& tempDir, std::uint64_t budget,
                unsigned threads = 0, std::uint64_t memoryLimit = 0, std::int32_t firstSlide = 0);
  ~SlidePictures();
  SlidePictures(const SlidePictures&) = delete;
  SlidePictures& operator=(const SlidePictures&) = delete;

  bool DecodingAhead() const { return ahead_; }

  // The picture of a slide, waiting for its decode if it is not done yet;
  // throws the picture's ShowFailure when it could not be decoded.
  PictureRef At(std::int32_t slide);

  // The show is at slide now: from here on the slides after it are decoded
  // ahead and pictures behind are released.
  void MoveTo(std::int32_t slide);

  // How many distinct pictures are decoded and held now.
  std::size_t Held();
  // How many distinct pictures the show holds or decodes ahead from the
  // slide it is at: those it will hold once the workers have caught up.
  std::size_t Wanted();

 private:
  enum class State { Idle, Queued, Decoding, Ready, Failed };
  struct Entry {
    State state = State::Idle;
    bool wanted = false;
    PictureRef picture;
    std::exception_ptr failure;
  };

  void Work();
  void StopWorkers();
  // Decodes entry j on the calling thread (lock held on entry and exit).
  void DecodeHere(std::unique_lock<std::mutex>& lock, std::size_t j);

  Platform& platform_;
  PicturePlan plan_;
  bool ahead_ = false;
  std::uint64_t aheadBytes_ = 0;  // what the pictures held ahead may take

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
  std::deque<std::size_t> queue_;  // entries to decode, the most urgent first
  bool stopping_ = false;
  bool background_ = false;  // the window is shown: decoding goes on below the show's priority
  std::vector<std::thread> workers_;
};

}  // namespace slidesaver
