// Decoding the show's pictures: every distinct file once, on all cores, each
// checked against size limits before its pixels are allocated.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/PictureFormat.h"
#include "platform/Platform.h"
#include "show/ShowData.h"

namespace slidesaver {

// The distinct pictures of a show and what could be told of each before
// decoding it.
struct PlannedPicture {
  std::string Path;
  std::uint64_t Bytes = 0;      // its decoded size as its header declares it (0: not known)
  std::uint64_t Work = 0;       // what its decode takes beside those bytes at its peak
  bool Readable = false;        // the file opens
  std::exception_ptr Failure;   // why it cannot be shown, once known
  PictureRef Decoded;
};

struct PicturePlan {
  std::vector<PlannedPicture> Pictures;     // in the order of the slides that first name them
  std::vector<std::size_t> PictureOfSlide;  // for slides 0, 1, ... as far as they were examined
  std::uint64_t Total = 0;                  // the declared sizes of all of them
  // Rethrows the failure of the first slide, in slide order, that has one.
  void ThrowFirstFailure() const;
};

// What each planned picture's decode takes beside its pixels.
std::vector<std::uint64_t> WorkOf(const PicturePlan& plan);

// Looks at every slide's picture without decoding it: the slide has a record
// and a plain name, its file is in one of the four formats and declares a
// size within the limits. Throws ShowFailure for a show without slides;
// every other failure is kept with its picture. A file that cannot be read
// is left to the decoder (Readable false). Once the platform has a stop
// pending no further file is opened, and StopBeforeShow is thrown.
PicturePlan PlanSlidePictures(Platform& platform, const ShowData& show, const std::string& tempDir);

// How many pictures may be decoded at once, at most `threads` (0: one per
// core) and at most one per cost, while `held` bytes of pictures are held:
// each decode running takes its cost (the largest costs counted first), and
// what is held, the decodes and the three surfaces must fit in memoryLimit
// (0: no limit). Throws ShowFailure when not even one decode fits.
unsigned DecodersWithin(const ShowData& show, std::uint64_t held, std::vector<std::uint64_t> costs, unsigned threads,
                        std::uint64_t memoryLimit);

// Decodes the planned pictures that have no failure on up to `threads`
// threads (0: one per core), the calling one included; one that fails keeps
// its failure. Those after a failing one in slide order may be left
// undecoded. Once the platform has a stop pending no further picture is
// decoded, and StopBeforeShow is thrown.
void DecodePlannedPictures(Platform& platform, PicturePlan& plan, unsigned threads);

// Starts up to count threads running work into pool through the platform; a
// start that fails ends the starting, the ones started stay.
void StartThreads(Platform& platform, std::vector<std::thread>& pool, unsigned count,
                      const std::function<void()>& work);

// Pictures(i) for slide i, 0 to SlideCount - 1; slides naming one file share
// one decoded picture. Decodes on up to `threads` threads (0: one per core).
// A file in another format than JPEG, PNG, GIF or BMP, or one whose size
// cannot be read before decoding, is refused unread, on every platform. A
// failure throws ShowFailure: if several slides fail, the one of the first
// failing slide in slide order. memoryLimit (bytes, 0: none) bounds what the
// distinct pictures, the decodes running at once and the three surfaces may
// take together; fewer pictures are decoded at once where more would not
// fit. Once the
// platform has a stop pending no further picture is decoded, and
// StopBeforeShow is thrown.
std::vector<PictureRef> DecodeSlidePictures(Platform& platform, const ShowData& show, const std::string& tempDir,
                                            unsigned threads = 0, std::uint64_t memoryLimit = 0);

}  // namespace slidesaver
