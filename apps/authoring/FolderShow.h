// Making a show from picture files and folders: the pictures found, sorted,
// prepared for the canvas on every core, and one slide each.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <ostream>
#include <string>
#include <vector>

#include "PicturePreparation.h"
#include "show/ShowData.h"

namespace slidesaver::authoring {

enum class PictureOrder {
  Name,  // by file name (then by path), digits compared as numbers: 2 before 10
  Date,  // by the date taken (EXIF), else the file's time; then by name
  None,  // as given; a folder's pictures by name
  // As given; a folder's pictures folder by folder: its own by name, then
  // each subfolder's in the subfolders' name order (2024\ before 2025\).
  Folders,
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
// that does not exist and when no picture is found (naming where it looked).
std::vector<std::filesystem::path> CollectPictureFiles(const std::vector<std::filesystem::path>& inputs,
                                                       const FolderShowOptions& options);

// The transition code of slide i under the options' transition setting;
// throws AuthoringError for an unknown one.
std::vector<std::int32_t> TransitionCodes(const FolderShowOptions& options, std::size_t slides);

// What a pack did beside its slides, for the line that says it is done.
struct PackSummary {
  std::string music;        // the music file's name; empty without music
  std::size_t folded = 0;   // pictures left out as the same bytes as an earlier one
  std::vector<std::filesystem::path> leftOut;  // pictures that could not be prepared, left out (--skip-bad)
};

// "packed 3 slides with the music tune.mid (1 duplicate folded, 1 picture
// left out) onto the Linux player: out.scr", each part only when it applies.
std::string PackedLine(std::int64_t slides, const PackSummary& summary, const std::string& build,
                       const std::string& out);

// A folder show before its pictures are prepared: the block's head (canvas,
// colour, music), the picture files in slide order, a file whose bytes are
// those of an earlier one folded into it, and the music's warnings.
struct FolderShowPlan {
  ShowData head;
  std::vector<std::filesystem::path> pictures;
  std::vector<std::string> warnings;
  PackSummary summary;
};

// Collects and folds the pictures and reads the music. Every file read
// (pictures, folded ones too, and the music) is added to filesRead when
// given, for RefuseOutputOverInputs. Throws AuthoringError.
FolderShowPlan PlanFolderShow(const std::vector<std::filesystem::path>& inputs, const FolderShowOptions& options,
                              std::vector<std::filesystem::path>* filesRead = nullptr);

// The name under which a picture made from source is stored: the source's
// own file name, with the extension of the stored format (bytes) when its own
// does not name that format, in the bytes the player reads names in; a
// character that cannot be written there, or that a player's system does not
// take in a file name, becomes '_', and a device name of Windows gets a '_'
// in front. Unique against taken (lower-cased names; the name is added): a
// later picture of the same name gets "-2", "-3", ... before its extension.
std::string StoredPictureName(const std::filesystem::path& source, std::span<const std::uint8_t> bytes,
                              std::set<std::string>& taken);

// Prepares the plan's pictures and hands each slide to add in show order, as
// soon as its picture and those before it are ready, so no more than the
// pictures in flight are held. Warnings (skipped pictures, the music's) and
// the progress bar go to messages; failures throw AuthoringError.
PackSummary AddFolderSlides(const FolderShowPlan& plan, const FolderShowOptions& options, std::ostream& messages,
                            const std::function<void(SlideInfo&&)>& add);

// The whole show in memory.
ShowData BuildFolderShow(const std::vector<std::filesystem::path>& inputs, const FolderShowOptions& options,
                         std::ostream& messages, std::vector<std::filesystem::path>* filesRead = nullptr);

}  // namespace slidesaver::authoring
