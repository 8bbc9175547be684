// Picture files from pixels: PNG and JPEG (libpng and libjpeg on Linux, WIC
// on Windows), BMP and GIF (own writers), and exact-size padding of a JPEG file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Picture.h"

namespace slidesaver::authoring {

using FileBytes = std::vector<std::uint8_t>;

// 8-bit RGB PNG. level: zlib compression level 0-9.
FileBytes EncodePng(const Picture& picture, int level = 6);

struct JpegOptions {
  int quality = 85;          // 1-100
  bool progressive = false;  // progressive scans with optimised tables: smallest files
  bool grayscale = false;
};
FileBytes EncodeJpeg(const Picture& picture, const JpegOptions& options = {});

// 24-bit uncompressed Windows bitmap, rows bottom-up.
FileBytes EncodeBmp(const Picture& picture);

// GIF89a with a 256-colour palette (6 x 7 x 6 levels, ordered dithering) and
// uncompressed LZW codes.
FileBytes EncodeGif(const Picture& picture);

// The JPEG file made exactly size bytes long by comment segments after SOI.
// Throws std::length_error when it is longer already or 1 to 3 bytes short
// (a comment segment takes 4 bytes at least).
FileBytes PadJpegToSize(FileBytes jpeg, std::size_t size);

}  // namespace slidesaver::authoring
