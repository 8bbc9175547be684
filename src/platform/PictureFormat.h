// What a picture file's first bytes tell before it is decoded: its format,
// the size it declares, and the few header facts the decoders need (the
// colour model of a four-channel JPEG, whether a BMP has an alpha mask).
// The players and the tool read pictures only through this check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Platform.h"

namespace slidesaver {

// Pictures beyond these are refused before they are decoded, and canvases
// beyond them before any of their pixels is allocated.
constexpr std::int64_t kMaxPictureSide = 16384;
constexpr std::int64_t kMaxPicturePixels = std::int64_t{1} << 28;

enum class PictureFormat { Unknown, Png, Jpeg, Gif, Bmp };

struct PictureSize {
  std::int64_t Width = 0;
  std::int64_t Height = 0;
};

struct PictureHeader {
  PictureFormat Format = PictureFormat::Unknown;
  // The size the header declares (for a GIF the larger of its screen and its
  // first image); nothing when it cannot be read where the format puts it.
  std::optional<PictureSize> Size;
  bool JpegAdobe = false;  // an Adobe marker: four-channel samples are stored inverted
  // The bytes of the JPEG library's whole-picture coefficient buffer: a
  // progressive picture, or one whose first scan leaves components for later
  // ones, is held as coefficients until its last scan (0: decoded row by row).
  std::uint64_t JpegCoefficientBytes = 0;
  int JpegComponents = 0;
  std::uint8_t PngBitDepth = 0;
  std::uint8_t PngColourType = 0;
  int BmpBitCount = 0;
  bool JpegArithmetic = false;  // a frame coded arithmetically (SOF9 and up), not with Huffman codes
  bool BmpAlphaMask = false;  // a header with a non-zero alpha mask
};

PictureHeader ReadPictureHeader(ReadableFile& file);
// The header of the file at path, read through the platform's file service;
// nothing when the file cannot be opened.
std::optional<PictureHeader> ReadPictureHeader(Platform& platform, const std::string& path);

// The size a PNG, JPEG, GIF or BMP file declares in its header (for a GIF the
// larger of its screen and its first image), read through the platform's
// file service; nothing for a file of another format, one that cannot be
// read, or one whose header hides its size.
std::optional<PictureSize> DeclaredPictureSize(Platform& platform, const std::string& path);

// Why a picture with this header is not decoded: not one of the four formats,
// a size that cannot be read before decoding, or one beyond the limits.
// Nothing when it may be decoded, and then its Size is known. `path` names
// the picture in the text.
std::optional<std::string> PictureRefusal(const PictureHeader& header, const std::string& path);

// The bytes its decoded pixels take.
std::uint64_t PictureBytes(const PictureSize& size);

// The bytes a decoder holds beside the picture's pixels for its rows while
// it decodes (row buffers of a few rows of the widest layout).
std::uint64_t DecodingRowBytes(const PictureSize& size);

}  // namespace slidesaver
