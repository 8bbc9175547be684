// Decoding the show's pictures before the window is shown: every distinct
// file once, on all cores, each checked against size limits before its
// pixels are allocated.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/PictureFormat.h"
#include "player/ShowData.h"

namespace slidesaver {

// The size a PNG, JPEG, GIF or BMP file declares in its header (for a GIF the
// larger of its screen and its first image), read through the platform's
// file service; nothing for a file of another format, one that cannot be
// read, or one whose header hides its size.
std::optional<PictureSize> DeclaredPictureSize(Platform& platform, const std::string& path);

// Pictures(i) for slide i, 0 to SlideCount - 1; slides naming one file share
// one decoded picture. Decodes on up to `threads` threads (0: one per core).
// A file in another format than JPEG, PNG, GIF or BMP, or one whose size
// cannot be read before decoding, is refused unread, on every platform. A
// failure throws ShowFailure: if several slides fail, the one of the first
// failing slide in slide order. memoryLimit (bytes, 0: none) bounds what the
// distinct pictures and the three surfaces may take together. Once the
// platform has a stop pending no further picture is decoded, and
// StopBeforeShow is thrown.
std::vector<PictureRef> DecodeSlidePictures(Platform& platform, const ShowData& show, const std::string& tempDir,
                                            unsigned threads = 0, std::uint64_t memoryLimit = 0);

}  // namespace slidesaver
