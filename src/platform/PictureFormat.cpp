#include "platform/PictureFormat.h"

#include <algorithm>
#include <cstring>

#include "platform/Picture.h"

namespace slidesaver {

namespace {

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t BigEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint16_t LittleEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t LittleEndian32u(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
std::int32_t LittleEndian32(const std::uint8_t* p) { return static_cast<std::int32_t>(LittleEndian32u(p)); }

// The JPEG library's whole-picture coefficient buffer for a frame of that
// size and these components (each its id, sampling factors and table): per
// component its blocks of 64 two-byte coefficients, the rows and columns of
// blocks rounded up to its sampling factors as the library allocates them.
std::uint64_t CoefficientBytes(std::int64_t width, std::int64_t height, const std::uint8_t* components, int count) {
  int hMax = 1;
  int vMax = 1;
  for (int i = 0; i < count; ++i) {
    hMax = std::max(hMax, components[3 * i + 1] >> 4);
    vMax = std::max(vMax, components[3 * i + 1] & 0x0F);
  }
  std::uint64_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    const std::int64_t h = std::max(1, components[3 * i + 1] >> 4);
    const std::int64_t v = std::max(1, components[3 * i + 1] & 0x0F);
    const std::int64_t columns = (width * h + 8 * hMax - 1) / (8 * hMax);
    const std::int64_t rows = (height * v + 8 * vMax - 1) / (8 * vMax);
    bytes += static_cast<std::uint64_t>((columns + h - 1) / h * h) * static_cast<std::uint64_t>((rows + v - 1) / v * v) *
             64 * 2;
  }
  return bytes;
}

// Walks the marker segments up to the first start-of-frame and on to the
// first scan. Anything but a marker where one must be (the junk a lenient
// decoder skips) ends the walk, before the frame without a size, so no frame
// header can hide behind it.
void ReadJpegHeader(ReadableFile& file, PictureHeader& header) {
  std::uint64_t offset = 2;
  std::uint8_t b[10];
  // Past the frame: the coefficient buffer a progressive or multi-scan
  // picture needs; a walk that ends before the first scan counts it.
  std::uint64_t wholeFrame = 0;
  const auto frameEnds = [&](bool multiScan) {
    if (multiScan) header.JpegCoefficientBytes = wholeFrame;
  };
  for (int segments = 0; segments < 100000; ++segments) {
    if (!file.ReadAt(offset, b, 2) || b[0] != 0xFF) return frameEnds(true);
    const std::uint8_t marker = b[1];
    if (marker == 0xFF) {  // fill byte
      offset += 1;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
      offset += 2;
      continue;
    }
    if (marker == 0xD9) return frameEnds(true);  // the end, before any scan
    if (marker == 0xDA) {  // a scan: before any frame it has no size
      if (header.Size && file.ReadAt(offset + 4, b + 4, 1)) return frameEnds(b[4] < header.JpegComponents);
      return frameEnds(true);
    }
    // No segment has these: a decoder takes 0xFF 0x00 for junk and looks on
    // for the next marker, perhaps a frame header inside the "segment".
    if (marker < 0xC0) return frameEnds(true);
    if (!file.ReadAt(offset + 2, b + 2, 2)) return frameEnds(true);
    const std::uint16_t length = BigEndian16(b + 2);
    if (length < 2) return frameEnds(true);
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && !header.Size) {
      if (length < 8 || !file.ReadAt(offset + 4, b + 4, 6)) return;
      header.Size = PictureSize{BigEndian16(b + 7), BigEndian16(b + 5)};
      header.JpegComponents = b[9];
      header.JpegArithmetic = marker >= 0xC9;
      std::uint8_t components[3 * 255];
      if (!file.ReadAt(offset + 10, components, 3 * std::size_t{b[9]})) return;
      wholeFrame = CoefficientBytes(header.Size->Width, header.Size->Height, components, b[9]);
      const bool progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      if (progressive) return frameEnds(true);
    }
    if (marker == 0xEE && length >= 7 && file.ReadAt(offset + 4, b + 4, 5) && std::memcmp(b + 4, "Adobe", 5) == 0) {
      header.JpegAdobe = true;
    }
    offset += 2 + static_cast<std::uint64_t>(length);
  }
  frameEnds(true);
}

// The screen and the first image descriptor, over the extensions between
// them; a file that ends first, or holds any other block there, declares no size.
std::optional<PictureSize> GifSize(ReadableFile& file) {
  std::uint8_t b[10];
  if (!file.ReadAt(6, b, 7)) return std::nullopt;
  PictureSize size{LittleEndian16(b), LittleEndian16(b + 2)};
  std::uint64_t offset = 13;
  if (b[4] & 0x80) offset += 3ull << ((b[4] & 0x07) + 1);
  for (int blocks = 0; blocks < 100000; ++blocks) {
    if (!file.ReadAt(offset, b, 1)) return std::nullopt;
    if (b[0] == 0x2C) {
      if (!file.ReadAt(offset + 5, b, 4)) return std::nullopt;
      size.Width = std::max<std::int64_t>(size.Width, LittleEndian16(b));
      size.Height = std::max<std::int64_t>(size.Height, LittleEndian16(b + 2));
      return size;
    }
    if (b[0] != 0x21) return std::nullopt;
    offset += 2;
    for (;;) {
      if (!file.ReadAt(offset, b, 1)) return std::nullopt;
      offset += 1 + b[0];
      if (b[0] == 0) break;
    }
  }
  return std::nullopt;
}

void ReadBmpHeader(ReadableFile& file, PictureHeader& header) {
  std::uint8_t b[56];
  if (!file.ReadAt(14, b, 4)) return;
  const std::uint32_t headerSize = LittleEndian32u(b);
  if (headerSize == 12) {
    if (file.ReadAt(14, b, 12)) header.Size = PictureSize{LittleEndian16(b + 4), LittleEndian16(b + 6)};
    return;
  }
  if (headerSize < 16 || !file.ReadAt(14, b, 16)) return;
  const std::int64_t height = LittleEndian32(b + 8);
  header.Size = PictureSize{LittleEndian32(b + 4), height < 0 ? -height : height};
  // An alpha mask exists from the 56-byte header on, and counts only with
  // bit-field pixels: a plain 32-bit picture's fourth byte is no alpha.
  const std::uint16_t bitCount = LittleEndian16(b + 14);
  header.BmpBitCount = bitCount;
  if (headerSize >= 56 && (bitCount == 16 || bitCount == 32) && file.ReadAt(14, b, 56)) {
    const std::uint32_t compression = LittleEndian32u(b + 16);
    header.BmpAlphaMask = (compression == 3 || compression == 6) && LittleEndian32u(b + 52) != 0;
  }
}

}  // namespace

PictureHeader ReadPictureHeader(ReadableFile& file) {
  PictureHeader header;
  std::uint8_t magic[26] = {};
  const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), sizeof magic));
  if (got < 8 || !file.ReadAt(0, magic, got)) return header;
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (std::equal(kPng, kPng + 8, magic)) {
    header.Format = PictureFormat::Png;
    if (got >= 24 && std::equal(magic + 12, magic + 16, "IHDR")) {
      header.Size = PictureSize{BigEndian32(magic + 16), BigEndian32(magic + 20)};
      header.PngBitDepth = magic[24];
      header.PngColourType = magic[25];
    }
  } else if (magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
    header.Format = PictureFormat::Jpeg;
    ReadJpegHeader(file, header);
  } else if (std::equal(magic, magic + 6, "GIF87a") || std::equal(magic, magic + 6, "GIF89a")) {
    header.Format = PictureFormat::Gif;
    header.Size = GifSize(file);
  } else if (magic[0] == 'B' && magic[1] == 'M') {
    header.Format = PictureFormat::Bmp;
    ReadBmpHeader(file, header);
  }
  return header;
}

std::optional<PictureHeader> ReadPictureHeader(Platform& platform, const std::string& path) {
  std::unique_ptr<ReadableFile> file = platform.OpenForReading(path);
  if (!file) return std::nullopt;
  return ReadPictureHeader(*file);
}

std::optional<PictureSize> DeclaredPictureSize(Platform& platform, const std::string& path) {
  const std::optional<PictureHeader> header = ReadPictureHeader(platform, path);
  return header ? header->Size : std::nullopt;
}

std::optional<std::string> PictureRefusal(const PictureHeader& header, const std::string& path) {
  // Every player shows these four formats and no other, and only their
  // sizes can be checked before decoding.
  if (header.Format == PictureFormat::Unknown) return "The picture " + path + " is not a JPEG, PNG, GIF or BMP picture.";
  if (!header.Size) return "The picture " + path + " does not declare its size where it can be read before decoding.";
  const PictureSize& size = *header.Size;
  if (size.Width < 1 || size.Height < 1 || size.Width > kMaxPictureSide || size.Height > kMaxPictureSide ||
      size.Width * size.Height > kMaxPicturePixels) {
    return "The picture " + path + " declares " + std::to_string(size.Width) + " x " + std::to_string(size.Height) +
           " pixels; at least 1 and at most " + std::to_string(kMaxPictureSide) + " on a side and " +
           std::to_string(kMaxPicturePixels) + " in all can be shown.";
  }
  return std::nullopt;
}

std::uint64_t PictureBytes(const PictureSize& size) {
  return static_cast<std::uint64_t>(size.Width) * static_cast<std::uint64_t>(size.Height) * sizeof(Pixel);
}

std::uint64_t DecodingRowBytes(const PictureSize& size) {
  // 32 rows of 8 bytes a pixel (16-bit RGBA), and 64 KiB for the tables.
  return static_cast<std::uint64_t>(std::max<std::int64_t>(size.Width, 0)) * 32 * 8 + (std::uint64_t{64} << 10);
}

}  // namespace slidesaver
