// Preparing a picture file for a show at pack time, so that the player, which
// draws every picture at its natural size at the slide's offset, shows it
// upright and fitted to the canvas: the EXIF orientation applied, the colours
// in sRGB, scaled with the library's best filter (Lanczos3 in libvips,
// high-quality cubic in WIC), and stored in one of the players'
// formats (JPEG, or PNG when the picture has transparency). A picture that
// needs none of this keeps its own bytes.
//
// One policy (PicturePreparation.cpp) decides what is kept, fitted and cut,
// for every build; the image library under it (libvips on Linux, WIC on
// Windows) is reached through PictureLibrary.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace slidesaver::authoring {

enum class Fit {
  Contain,  // the whole picture inside the canvas
  Cover,    // the canvas filled, the picture cut to it
  None,     // the picture's own size
};

// "contain", "cover", "none"; nothing for another word.
inline std::optional<Fit> FitFromName(const std::string& name) {
  if (name == "contain") return Fit::Contain;
  if (name == "cover") return Fit::Cover;
  if (name == "none") return Fit::None;
  return std::nullopt;
}

struct PreparationSettings {
  std::int32_t canvasWidth = 1920;
  std::int32_t canvasHeight = 1080;
  Fit fit = Fit::Contain;
  bool upscale = false;  // under Contain, scale pictures smaller than the canvas up as well (Cover always fills)
  int quality = 90;      // JPEG quality, 1 to 100
};

struct PreparedPicture {
  std::vector<std::uint8_t> bytes;  // the file to store
  std::int32_t width = 0;           // the stored picture's pixel size
  std::int32_t height = 0;
  bool kept = false;  // the bytes are the input file's own
};

// Starts the image library once and keeps its messages off the terminal.
void StartPictureLibrary();

// A thread that has prepared pictures calls this before it ends: the library
// frees what it keeps per thread.
void FinishPictureThread();

// Prepares one file. Throws AuthoringError naming the file when it cannot be
// read or when its result would be refused by the players (beyond 16384
// pixels on a side or 2^28 in all). Safe to call on several threads at once.
PreparedPicture PreparePicture(const std::filesystem::path& file, const PreparationSettings& settings);

// A picture file to be stored as it is: its size when the players show it
// (one of their four formats, within their limits, as they read its header)
// and it decodes in full without an error. Otherwise throws AuthoringError
// with the reason. Quiet: the libraries' warnings are not printed.
struct StoredPictureSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};
StoredPictureSize CheckPictureAsStored(const std::filesystem::path& file);

// About the most memory that preparing the file with these settings holds
// (its pixels as loaded, the result, the encoded file), in bytes, from its
// header alone: what a batch charges the picture while it is prepared. Throws
// AuthoringError when the header cannot be read.
std::uint64_t PreparationMemory(const std::filesystem::path& file, const PreparationSettings& settings);

// The date the picture was taken (EXIF DateTimeOriginal, else DateTime), as
// "YYYY:MM:DD HH:MM:SS"; nothing when the file carries none.
std::optional<std::string> PictureDateTaken(const std::filesystem::path& file);

}  // namespace slidesaver::authoring
