// Preparing many pictures on every core: one picture per thread at a time,
// so memory holds a few pictures in flight and the finished files, never the
// whole folder decoded.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "PicturePreparation.h"
#include "ProgressBar.h"

namespace slidesaver::authoring {

struct PictureJob {
  std::filesystem::path file;
  PreparationSettings settings;
  // Only checked to be stored as it is (CheckPictureAsStored): the outcome
  // has its size and no bytes.
  bool asStored = false;
};

struct PictureOutcome {
  std::optional<PreparedPicture> picture;
  std::string error;  // the one-line message when picture is empty
};

// Outcomes in job order. With stopAtFailure, no job is started after one has
// failed (those left have neither picture nor error). threads 0: one per core.
std::vector<PictureOutcome> PreparePictures(const std::vector<PictureJob>& jobs, bool stopAtFailure,
                                            ProgressBar* progress = nullptr, unsigned threads = 0);

}  // namespace slidesaver::authoring
