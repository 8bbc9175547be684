// Picture decoding: JPEG through libjpeg-turbo and PNG through libpng, each
// straight into the picture's pixels, GIF and BMP through SDL2_image; files of
// any other format are refused unread. Shared by the
// SDL and headless platforms and the tool.
#pragma once

#include <string>

#include "platform/Picture.h"

namespace slidesaver::sdl {

// Decodes the file at its natural size into 0x00RRGGBB pixels (CMYK and
// YCCK JPEGs converted to RGB; a picture with transparency keeps its coverage,
// see Picture). A file whose header is refused (PictureRefusal) is not
// decoded. Throws ShowFailure with the decoder's message and "SDL_image" as
// source. The players keep released pictures' memory for the next decode
// (PixelMemory.h); the tool, whose photos are large, does not.
enum class PixelMemoryUse { Fresh, Kept };
PictureRef DecodePictureFile(const std::string& path, PixelMemoryUse memory = PixelMemoryUse::Fresh);

}  // namespace slidesaver::sdl
