// Making a show from picture files and folders: the pictures found, sorted,
// prepared for the canvas on every core, and one slide each.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "PicturePreparation.h"
#include "player/ShowData.h"

namespace slidesaver::authoring {

enum class PictureOrder {
  Name,  // by file name (then by path), digits compared as numbers: 2 before 10
  Date,  // by the date taken (EXIF), else the file's time; then by name
  None,  // as given; a folder's pictures by name
};

struct FolderShowOptions {
  PreparationSettings preparation;
  std::int32_t background = 0;  // a show colour value (red in the lowest byte)
  std::int32_t time = 5000;     // milliseconds per slide
  // A transition name or code, "cycle" (the ten animated transitions in
  // turn) or "random" (drawn from them with seed).
  std::string transition = "cycle";
  std::uint32_t seed = 0;
  std::optional<std::filesystem::path> music;
  PictureOrder order = PictureOrder::Name;
  bool recursive = false;
  bool skipBad = false;  // a picture that cannot be prepared is left out with a warning
  bool progress = false;  // draw a progress bar on the messages stream
};

// The picture files among the inputs: files as given, folders' files with a
// picture's extension (hidden ones left out; subfolders with recursive),
// each file once, in the options' order. Throws AuthoringError for an input
// that does not exist and when no picture is found.
std::vector<std::filesystem::path> CollectPictureFiles(const std::vector<std::filesystem::path>& inputs,
                                                       const FolderShowOptions& options);

// The transition code of slide i under the options' transition setting;
// throws AuthoringError for an unknown one.
std::vector<std::int32_t> TransitionCodes(const FolderShowOptions& options, std::size_t slides);

// The whole show. Warnings (skipped pictures, music the Linux player plays
// wrong) and the progress bar go to messages; failures throw AuthoringError.
// Every file read (pictures, music) is added to filesRead when given, for
// RefuseOutputOverInputs.
ShowData BuildFolderShow(const std::vector<std::filesystem::path>& inputs, const FolderShowOptions& options,
                         std::ostream& messages, std::vector<std::filesystem::path>* filesRead = nullptr);

}  // namespace slidesaver::authoring
