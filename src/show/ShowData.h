// The show a player plays: canvas size and colour, music, and the slides.
// Filled once at start-up from the block at the end of the program file and
// only read afterwards.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace slidesaver {

// A media file's bytes in a show. A show read from a program file keeps only
// where they lie in that file and how many there are, so a show of any size
// is read in little memory; extraction copies them from the file. A show
// made in memory (the authoring side, tests) holds the bytes themselves.
class StoredBytes {
 public:
  StoredBytes() = default;
  // Held bytes.
  StoredBytes(std::vector<std::uint8_t> bytes) : held_(std::move(bytes)), length_(held_.size()) {}  // NOLINT
  StoredBytes(std::initializer_list<std::uint8_t> bytes) : StoredBytes(std::vector<std::uint8_t>(bytes)) {}
  // Bytes that lie at offset in the file the show was read from.
  static StoredBytes InFile(std::uint64_t offset, std::uint64_t length) {
    StoredBytes bytes;
    bytes.inFile_ = true;
    bytes.offset_ = offset;
    bytes.length_ = length;
    return bytes;
  }

  bool InProgramFile() const { return inFile_; }
  std::uint64_t Offset() const { return offset_; }
  std::uint64_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  void clear() { *this = StoredBytes(); }
  template <typename Iterator>
  void assign(Iterator first, Iterator last) {
    *this = StoredBytes(std::vector<std::uint8_t>(first, last));
  }
  // The held bytes (none for bytes in the program file).
  const std::vector<std::uint8_t>& Held() const { return held_; }
  const std::uint8_t* data() const { return held_.data(); }
  std::uint8_t operator[](std::size_t i) const { return held_[i]; }
  std::vector<std::uint8_t>::const_iterator begin() const { return held_.begin(); }
  std::vector<std::uint8_t>::const_iterator end() const { return held_.end(); }
  operator std::span<const std::uint8_t>() const { return held_; }  // NOLINT

  friend bool operator==(const StoredBytes&, const StoredBytes&) = default;

 private:
  std::vector<std::uint8_t> held_;
  bool inFile_ = false;
  std::uint64_t offset_ = 0;
  std::uint64_t length_ = 0;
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
