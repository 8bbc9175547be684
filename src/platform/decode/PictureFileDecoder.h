// Picture decoding on Linux, shared by the Linux players, the headless
// platform and the tool. Files of any other format are refused unread.
//
// Implemented features:
//  [X] Header: PictureFormat, the format and declared size checked before
//      anything is decoded (PictureRefusal)
//  [X] JPEG: libjpeg-turbo (JpegFileDecoder), straight into the picture's
//      pixels; grey and three-channel by the library, CMYK and YCCK to RGB
//      by the one ink rule (CmykPixels)
//  [X] PNG: libpng (PngFileDecoder), every kind, straight into the pixels,
//      samples as stored (no gamma or profile)
//  [X] GIF and BMP: SDL2_image, each format's own loader, with transparency
//  [X] Memory: PixelMemory, released pictures' pixels kept for the next
//      decode (the players), or fresh memory (the tool)
//  [ ] Colour profiles, gamma, animation (a GIF's first frame only)
#pragma once

#include <string>

#include "platform/Picture.h"
#include "platform/PictureFormat.h"

namespace slidesaver::decode {

// Decodes the file at its natural size into 0x00RRGGBB pixels (CMYK and
// YCCK JPEGs converted to RGB; a picture with transparency keeps its coverage,
// see Picture). A file whose header is refused (PictureRefusal) is not
// decoded. Throws ShowFailure with the decoder's message and "SDL_image" as
// source. The players keep released pictures' memory for the next decode
// (PixelMemory.h); the tool, whose photos are large, does not.
enum class PixelMemoryUse { Fresh, Kept };
PictureRef DecodePictureFile(const std::string& path, PixelMemoryUse memory = PixelMemoryUse::Fresh);

// What DecodePictureFile takes at its peak beside the picture's pixels for a
// picture with this accepted header: the JPEG library's coefficient buffer
// for a progressive or multi-scan JPEG, SDL2_image's surface for a GIF or a
// BMP, and every decoder's row buffers.
std::uint64_t DecodingWorkBytes(const PictureHeader& header);

}  // namespace slidesaver::decode
