// Preparing many pictures on every core, bounded by memory rather than by
// count: a picture is started only while the memory of those in flight (being
// prepared, or prepared and not yet taken) stays within a budget, so a folder
// of any size and kind is prepared in about the same memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "authoring/ProgressBar.h"
#include "authoring/pictures/PicturePreparation.h"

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

// What the batch asks of a picture library; by default the one behind
// PicturePreparation.h. Tests put fakes here.
struct PictureWork {
  // The bytes that preparing the job holds at most (PreparationMemory).
  std::function<std::uint64_t(const PictureJob&)> memory;
  // Prepares (or checks) the job; throws with the one-line message.
  std::function<PreparedPicture(const PictureJob&)> prepare;
};
const PictureWork& LibraryPictureWork();

// The memory the pictures in flight may take together. One picture alone
// above it is prepared with nothing else in flight.
constexpr std::uint64_t kPreparationBudget = std::uint64_t{192} << 20;

struct BatchLimits {
  unsigned threads = 0;  // 0: one per core
  std::uint64_t memory = kPreparationBudget;
};

// Prepares the jobs on several threads and hands each outcome to take on the
// calling thread, in job order, as soon as it and every one before it are
// done. A prepared picture is charged to the budget from its start until take
// returns (its memory while it is prepared, then its bytes). With
// stopAtFailure, no job is started after one has failed (those left come to
// take with neither picture nor error). An exception from take stops the
// batch: no more jobs start, those running finish, and it is rethrown.
void PreparePicturesInOrder(const std::vector<PictureJob>& jobs, bool stopAtFailure,
                            const std::function<void(std::size_t, PictureOutcome&)>& take,
                            ProgressBar* progress = nullptr, const BatchLimits& limits = {},
                            const PictureWork& work = LibraryPictureWork());

// Every outcome at once, in job order.
std::vector<PictureOutcome> PreparePictures(const std::vector<PictureJob>& jobs, bool stopAtFailure,
                                            ProgressBar* progress = nullptr, unsigned threads = 0);

}  // namespace slidesaver::authoring
