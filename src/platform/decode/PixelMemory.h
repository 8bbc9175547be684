// Pixel memory for decoded pictures. What a released picture held is kept,
// two pictures of up to 16 megapixels at most, for the next decode: a show decoding its
// pictures ahead while it runs then writes each one into pages already
// mapped, not into fresh ones that the system must fault in and clear (for a
// 1920 x 1080 JPEG that was a third of its decoding time).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/Picture.h"

namespace slidesaver::decode {

// count pixels, from memory a released picture held when there is such
// memory large enough; their values are unspecified.
std::vector<Pixel> TakePixelMemory(std::size_t count);

// The picture, shared: when its last holder lets go, its pixel memory is kept
// for TakePixelMemory (or freed when two pictures' worth are kept already).
PictureRef SharePicture(std::unique_ptr<Picture> picture);

// The most memory kept at once when no picture has more than largestPicture
// bytes.
std::uint64_t KeptPixelMemoryBound(std::uint64_t largestPicture);

// How many released pictures' memory is kept now.
std::size_t KeptPixelMemories();

}  // namespace slidesaver::decode
