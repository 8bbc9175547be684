// Checks and pixel layouts shared by the picture encoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/Picture.h"

namespace slidesaver::authoring {

// Red is taken from bits 16-23, green from 8-15 and blue from 0-7; higher bits are dropped.
// 0x112233 becomes the bytes 11 22 33.
inline std::vector<std::uint8_t> Rgb24(const Picture& picture) {
  std::vector<std::uint8_t> rgb(picture.Pixels.size() * 3);
  for (std::size_t i = 0; i < picture.Pixels.size(); ++i) {
    const Pixel p = picture.Pixels[i];
    rgb[3 * i] = static_cast<std::uint8_t>(p >> 16);
    rgb[3 * i + 1] = static_cast<std::uint8_t>(p >> 8);
    rgb[3 * i + 2] = static_cast<std::uint8_t>(p);
  }
  return rgb;
}

// The encoders index Pixels by Width and Height, so they call this first. Both sides are widened
// before multiplying, which avoids int overflow.
inline void CheckSize(const Picture& picture) {
  if (picture.Width <= 0 || picture.Height <= 0 ||
      picture.Pixels.size() != static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height)) {
    throw std::invalid_argument("picture without pixels");
  }
}

}  // namespace slidesaver::authoring
