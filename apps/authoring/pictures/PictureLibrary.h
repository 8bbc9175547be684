// What the picture-preparation policy (PicturePreparation.cpp) asks of a
// picture library: libvips on Linux, WIC on Windows. An adapter translates
// these few steps (open, orientation, profile, scale, cut, encode) and holds
// no rule of its own about what is kept, fitted or cut.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "authoring/pictures/PicturePreparation.h"

namespace slidesaver::authoring {

// One picture file opened by the library: its header read, its pixels not yet.
class LibraryPicture {
 public:
  virtual ~LibraryPicture() = default;
  // The size as stored, before the orientation is applied.
  virtual std::int64_t StoredWidth() const = 0;
  virtual std::int64_t StoredHeight() const = 0;
  // The EXIF orientation, 1 to 8 (1 for none or another value).
  virtual int Orientation() const = 0;
  // Whether the library sees nothing to convert in its pixels: 8 bits a
  // channel, colour or grey, no colour profile.
  virtual bool NothingToConvert() const = 0;
  // Decodes the whole picture and drops the pixels, so that a damaged file
  // is found now.
  virtual void DecodeWhole() = 0;
  // The picture upright, its colours in sRGB, scaled to these (upright) sides.
  virtual void ScaleUpright(std::int32_t width, std::int32_t height) = 0;
  // The part of the scaled picture at (left, top) of this size.
  virtual void Cut(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) = 0;
  // The result as a file: PNG when the picture has transparency, else JPEG
  // at this quality.
  virtual std::vector<std::uint8_t> Encode(int quality) = 0;
};

// Opens a regular file; throws AuthoringError naming it when the library
// cannot read it or refuses its format or its size.
std::unique_ptr<LibraryPicture> OpenLibraryPicture(const std::filesystem::path& file);

// Runs the preparation of one picture with the library started for this
// thread; the library's own failures come out as AuthoringError naming file.
PreparedPicture WithPictureLibrary(const std::filesystem::path& file, const std::function<PreparedPicture()>& work);

// Throws AuthoringError "file: what".
[[noreturn]] void FailPicture(const std::filesystem::path& file, const std::string& what);

}  // namespace slidesaver::authoring
