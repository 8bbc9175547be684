// PNG decoding straight into the pixels of a picture with libpng: every kind
// of PNG (grey, palette, RGB, each with or without alpha or a transparent
// colour, 1 to 16 bits, interlaced or not) is turned by the library into
// 8-bit 0xAARRGGBB rows written where they belong, with no full-size copy of
// another layout on the way. The samples are taken as stored (no gamma or
// colour profile is applied), as the Windows player shows them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/Picture.h"
#include "platform/PictureFormat.h"

namespace slidesaver::decode {

struct PngDecoding {
  bool ok = false;
  std::string message;  // the library's words when not ok
};

// Decodes the PNG read from file into picture, whose pixels are taken from
// takePixels(width * height) once the size is known; an image of another size
// than the one its header declared (and was checked) is refused unallocated.
// A transparent colour becomes coverage 0; 16-bit samples are rounded to 8
// bits. The library's warnings (a known incorrect colour profile, a damaged
// ancillary chunk) are not failures and are not printed.
PngDecoding DecodePng(std::FILE* file, const PictureSize& declared, Picture& picture,
                      std::vector<Pixel> (*takePixels)(std::size_t));

}  // namespace slidesaver::decode
