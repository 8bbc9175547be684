// The show a player plays: canvas size and colour, music, and the slides.
// Filled once at start-up from the block at the end of the program file and
// only read afterwards.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace slidesaver {

// A media file's bytes in a show, one of two things: the bytes themselves,
// held, or their place (offset and length) in the program file the show was
// read from. A show read from a program file keeps only places, so a show of
// any size is read in little memory and extraction copies the bytes from the
// file; a show made in memory (the authoring side, tests) holds the bytes.
// Held() is for held bytes only: the bytes of a place are read from the file.
class StoredBytes {
 public:
  StoredBytes() = default;  // no bytes, held
  StoredBytes(std::vector<std::uint8_t> bytes) : stored_(std::move(bytes)) {}  // NOLINT: held bytes
  StoredBytes(std::initializer_list<std::uint8_t> bytes) : stored_(std::vector<std::uint8_t>(bytes)) {}
  // Bytes that lie at offset in the file the show was read from.
  static StoredBytes InFile(std::uint64_t offset, std::uint64_t length) {
    StoredBytes bytes;
    bytes.stored_ = Place{offset, length};
    return bytes;
  }

  bool InProgramFile() const { return std::holds_alternative<Place>(stored_); }
  // How many bytes there are, held or in the program file.
  std::uint64_t Length() const {
    if (const Place* place = std::get_if<Place>(&stored_)) return place->length;
    return std::get<Bytes>(stored_).size();
  }
  // Where they lie in the program file; std::logic_error for held bytes.
  std::uint64_t Offset() const {
    if (const Place* place = std::get_if<Place>(&stored_)) return place->offset;
    throw std::logic_error("held bytes have no place in the program file");
  }
  // The held bytes; std::logic_error for bytes in the program file.
  const std::vector<std::uint8_t>& Held() const {
    if (const Bytes* held = std::get_if<Bytes>(&stored_)) return *held;
    throw std::logic_error("the bytes lie in the program file and are not held");
  }

  friend bool operator==(const StoredBytes&, const StoredBytes&) = default;

 private:
  using Bytes = std::vector<std::uint8_t>;
  struct Place {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    friend bool operator==(const Place&, const Place&) = default;
  };
  std::variant<Bytes, Place> stored_;
};

struct SlideInfo {
  std::string FileName;  // bytes in the system's ANSI code page
  std::int32_t ShowTime = 0;
  std::int32_t OffsetX = 0;
  std::int32_t OffsetY = 0;
  std::int32_t EffectNo = 0;
  StoredBytes FileData;  // the picture file, or a one-byte placeholder

  friend bool operator==(const SlideInfo&, const SlideInfo&) = default;
};

struct ShowData {
  std::int32_t PictureWidth = 0;
  std::int32_t PictureHeight = 0;
  std::int32_t BackColor = 0;  // red in the lowest byte, then green, then blue
  std::int32_t SlideCount = 0;
  std::string BgmFileName;
  StoredBytes BgmFileData;
  std::vector<SlideInfo> Slides;  // every stored record, also those beyond SlideCount

  // The slide of index i if a record is stored for it and i < SlideCount.
  const SlideInfo* Slide(std::int64_t i) const {
    if (i < 0 || i >= SlideCount || i >= static_cast<std::int64_t>(Slides.size())) return nullptr;
    return &Slides[static_cast<std::size_t>(i)];
  }

  friend bool operator==(const ShowData&, const ShowData&) = default;
};

// A name that may be used as the name of a file directly inside the temporary
// directory: not empty, not dots only, and free of \ / : * ? and NUL (which
// would end the name early on the way to the system).
inline bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name.find_first_not_of('.') == std::string_view::npos) return false;
  return name.find_first_of(std::string_view("\\/:*?\0", 6)) == std::string_view::npos;
}

}  // namespace slidesaver
