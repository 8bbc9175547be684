// Picture decoding through SDL2_image (JPEG, PNG, GIF and BMP; files of any
// other format are refused unread), shared by the SDL and headless platforms.
#pragma once

#include <string>

#include "platform/Picture.h"

namespace slidesaver::sdl {

// Decodes the file at its natural size into 0x00RRGGBB pixels (CMYK and
// YCCK JPEGs converted to RGB; a picture with transparency keeps its coverage,
// see Picture). A file whose header is refused (PictureRefusal) is not
// decoded. Throws ShowFailure with the decoder's message and "SDL_image" as source.
PictureRef DecodePictureFile(const std::string& path);

}  // namespace slidesaver::sdl
