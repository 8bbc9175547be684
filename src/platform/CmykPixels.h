// The colours of a CMYK picture that carries no colour profile, as the
// players show it (and Windows' own converter): each colour (1 - ink) *
// (1 - black), rounded. Ink runs from 0 (none) to 255 (full).
#pragma once

#include <cstdint>

#include "platform/Picture.h"

namespace slidesaver {

constexpr Pixel PixelFromInk(std::uint8_t cyan, std::uint8_t magenta, std::uint8_t yellow, std::uint8_t black) {
  const std::uint32_t clearOfBlack = 255u - black;
  const auto channel = [clearOfBlack](std::uint8_t ink) {
    return static_cast<std::uint8_t>(((255u - ink) * clearOfBlack + 127u) / 255u);
  };
  return MakePixel(channel(cyan), channel(magenta), channel(yellow));
}

}  // namespace slidesaver
