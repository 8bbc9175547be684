// JPEG decoding straight into the pixels of a picture with libjpeg-turbo:
// each row is decoded in the 0x00RRGGBB layout where it belongs, with no
// full-size picture of another layout on the way.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/Picture.h"
#include "platform/PictureFormat.h"

namespace slidesaver::decode {

struct JpegDecoding {
  bool ok = false;
  std::string message;  // the library's words when not ok
};

// Decodes the JPEG read from file into picture, whose pixels are taken from
// takePixels(width * height) once the size is known; a frame of another size
// than the one its header declared (and was checked) is refused unallocated. Three-channel and
// grey pictures are converted by the library; four-channel ones (CMYK, or
// YCCK converted to CMYK by the library) become RGB as (1 - ink) * (1 - black),
// their samples stored inverted when adobeInverted. Damaged data past the
// header decodes as far as it can (the library's warnings are not failures).
JpegDecoding DecodeJpeg(std::FILE* file, const PictureSize& declared, bool adobeInverted, Picture& picture,
                        std::vector<Pixel> (*takePixels)(std::size_t));

}  // namespace slidesaver::decode
