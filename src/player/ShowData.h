// The show a player plays: canvas size and colour, music, and the slides.
// Filled once at start-up from the block at the end of the program file and
// only read afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace slidesaver {

struct SlideInfo {
  std::string FileName;  // bytes in the system's ANSI code page
  std::int32_t ShowTime = 0;
  std::int32_t OffsetX = 0;
  std::int32_t OffsetY = 0;
  std::int32_t EffectNo = 0;
  std::vector<std::uint8_t> FileData;  // the picture file, or a one-byte placeholder

  friend bool operator==(const SlideInfo&, const SlideInfo&) = default;
};

struct ShowData {
  std::int32_t PictureWidth = 0;
  std::int32_t PictureHeight = 0;
  std::int32_t BackColor = 0;  // red in the lowest byte, then green, then blue
  std::int32_t SlideCount = 0;
  std::string BgmFileName;
  std::vector<std::uint8_t> BgmFileData;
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
