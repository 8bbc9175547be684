// Pictures whose every pixel names its own picture and place, so a copy from
// the wrong row, column or picture cannot pass for the right one.
#pragma once

#include <cstddef>

#include "platform/Picture.h"

namespace slidesaver::testing {

// Pixel tags: the outgoing and the incoming buffer; x and y in 12 bits each.
constexpr Pixel kOutgoingTag = 0x10000000u;
constexpr Pixel kIncomingTag = 0x20000000u;

constexpr Pixel Tagged(Pixel tag, int x, int y) {
  return tag | (static_cast<Pixel>(y) << 12) | static_cast<Pixel>(x);
}

inline Picture TaggedPicture(Pixel tag, int width, int height) {
  Picture picture;
  picture.Width = width;
  picture.Height = height;
  picture.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) picture.Pixels[static_cast<std::size_t>(y) * width + x] = Tagged(tag, x, y);
  }
  return picture;
}

}  // namespace slidesaver::testing
