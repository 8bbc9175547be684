// The show's picture files while start-up may still be writing them. The show
// waits for a picture's file before it opens it, and meanwhile reads the
// picture's header from where its bytes are stored (the same bytes the file
// gets). Left empty, the files are all written before the show begins.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/Platform.h"

namespace slidesaver {

struct PictureFiles {
  // Returns once the file of the picture that slide `slide` names is written
  // (or its writing failed); throws StopBeforeShow when a stop request ended
  // the writing before it.
  std::function<void(std::size_t slide)> AwaitWritten;
  // The bytes that file gets, read from where they are stored; null when they
  // cannot be read from there.
  std::function<std::unique_ptr<ReadableFile>(std::size_t slide)> OpenStored;
  // The window is shown: from now on a stop request ends the show the normal
  // way, so every file the show may still open is written.
  std::function<void()> Shown;
};

}  // namespace slidesaver
