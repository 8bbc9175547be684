// A decoded picture: natural size and 32-bit pixels, never changed once made.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace slidesaver {

// One pixel, 0x00RRGGBB in a 32-bit word (the layout of a Windows 32-bit DIB
// and of SDL_PIXELFORMAT_RGB888), so a frame is the same bits everywhere.
using Pixel = std::uint32_t;

struct Picture {
  int Width = 0;
  int Height = 0;
  std::vector<Pixel> Pixels;  // row-major, Width * Height
  // A picture with transparency holds each pixel's coverage in its top byte
  // (0 transparent to 255 opaque, the colour not multiplied by it); an opaque
  // picture's top bytes are 0 and mean nothing.
  bool HasAlpha = false;

  Pixel At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
};

// Decoded pictures are shared: the show holds one per slide, slides naming one
// file may share it.
using PictureRef = std::shared_ptr<const Picture>;

// A show's colour value (red in the lowest byte, then green, then blue) as a pixel.
constexpr Pixel PixelFromColorRef(std::int32_t colorRef) {
  const auto c = static_cast<std::uint32_t>(colorRef);
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

constexpr std::uint8_t AlphaOf(Pixel p) { return static_cast<std::uint8_t>(p >> 24); }

constexpr Pixel MakePixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return (Pixel{r} << 16) | (Pixel{g} << 8) | Pixel{b};
}

}  // namespace slidesaver
