/*
 * Builds BMP and GIF files byte by byte and lengthens finished JPEG files. Both picture writers
 * check the size first, then append little-endian headers and pixels to one growing buffer. GIF
 * pixels are dithered to a fixed palette and go through CodeWriter, which packs the codes into
 * bits and the bits into length-prefixed blocks. The JPEG padding works on bytes alone and decodes
 * nothing.
 */
#include "authoring/pictures/PictureEncoders.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "authoring/pictures/PictureEncoderSupport.h"

namespace slidesaver::authoring {

namespace {

// Low byte first, as BMP and GIF both want: 0x1234 is written as 34 12. Bits above the sixteenth
// are dropped.
void Put16(FileBytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(FileBytes& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

FileBytes EncodeBmp(const Picture& picture) {
  CheckSize(picture);
  // BMP rows take a multiple of four bytes. A width of 5 gives 15 bytes of pixels, and (15 + 3) &
  // ~3 makes the row 16.
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(picture.Width) * 3 + 3) & ~3u;
  const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(picture.Height);
  FileBytes out;
  out.reserve(54 + imageBytes);
  out.push_back('B');
  out.push_back('M');
  Put32(out, 54 + imageBytes);
  Put32(out, 0);
  // Where the pixels begin: 14 bytes of file header plus 40 of info header.
  Put32(out, 54);
  Put32(out, 40);  // BITMAPINFOHEADER
  Put32(out, static_cast<std::uint32_t>(picture.Width));
  // A positive height declares the rows bottom-up, so the loop below has to start at the last row.
  Put32(out, static_cast<std::uint32_t>(picture.Height));
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);  // BI_RGB
  Put32(out, imageBytes);
  Put32(out, 2835);  // 72 dpi
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  for (int y = picture.Height - 1; y >= 0; --y) {
    for (int x = 0; x < picture.Width; ++x) {
      const Pixel p = picture.At(x, y);
      out.push_back(static_cast<std::uint8_t>(p));
      out.push_back(static_cast<std::uint8_t>(p >> 8));
      out.push_back(static_cast<std::uint8_t>(p >> 16));
    }
    for (std::uint32_t pad = static_cast<std::uint32_t>(picture.Width) * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  return out;
}

namespace {

// 6 x 7 x 6 makes 252 colours, which fit a 256-entry table with four entries left over.
constexpr int kRedLevels = 6, kGreenLevels = 7, kBlueLevels = 6;

// Packs 9-bit codes into GIF data sub-blocks of at most 255 bytes.
class CodeWriter {
 public:
  explicit CodeWriter(FileBytes& out) : out_(out) {}
  void Put(std::uint32_t code, int bits) {
    // Codes are packed from the low bit up. At most 7 bits wait between calls, so a 9-bit code
    // reaches 16 at most, well inside the accumulator.
    accumulator_ |= code << filled_;
    filled_ += bits;
    while (filled_ >= 8) {
      Byte(static_cast<std::uint8_t>(accumulator_));
      accumulator_ >>= 8;
      filled_ -= 8;
    }
  }
  void Finish() {
    // The last bits go out as a whole byte whose unused high bits are zero.
    if (filled_ > 0) Byte(static_cast<std::uint8_t>(accumulator_));
    FlushBlock();
    out_.push_back(0);  // block terminator
  }

 private:
  void Byte(std::uint8_t b) {
    block_.push_back(b);
    if (block_.size() == 255) FlushBlock();
  }
  void FlushBlock() {
    // An empty block would be written as a lone zero length, which a decoder reads as the end of
    // the data.
    if (block_.empty()) return;
    out_.push_back(static_cast<std::uint8_t>(block_.size()));
    out_.insert(out_.end(), block_.begin(), block_.end());
    block_.clear();
  }
  FileBytes& out_;
  FileBytes block_;
  std::uint32_t accumulator_ = 0;
  int filled_ = 0;
};

}  // namespace

FileBytes EncodeGif(const Picture& picture) {
  CheckSize(picture);
  if (picture.Width > 0xFFFF || picture.Height > 0xFFFF) throw std::invalid_argument("GIF: picture too large");
  FileBytes out = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(out, static_cast<std::uint32_t>(picture.Width));
  Put16(out, static_cast<std::uint32_t>(picture.Height));
  out.push_back(0xF7);  // global colour table of 256 entries, 8 bits per primary
  out.push_back(0);     // background colour index
  out.push_back(0);     // no aspect ratio
  for (int i = 0; i < 256; ++i) {
    // Undoes the index formula used for the pixels below; the two must change together. Entry 100
    // gives r 2, g 2, b 4, and (2 * 7 + 2) * 6 + 4 is 100 again.
    const int r = i / (kGreenLevels * kBlueLevels), g = (i / kBlueLevels) % kGreenLevels, b = i % kBlueLevels;
    if (r < kRedLevels) {
      out.push_back(static_cast<std::uint8_t>(r * 255 / (kRedLevels - 1)));
      out.push_back(static_cast<std::uint8_t>(g * 255 / (kGreenLevels - 1)));
      out.push_back(static_cast<std::uint8_t>(b * 255 / (kBlueLevels - 1)));
    } else {
      out.insert(out.end(), {0, 0, 0});
    }
  }
  // Image descriptor: the whole screen, no local table, not interlaced.
  out.push_back(0x2C);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<std::uint32_t>(picture.Width));
  Put16(out, static_cast<std::uint32_t>(picture.Height));
  out.push_back(0);

  // Every pixel is sent as a literal 9-bit code; a clear code every few
  // hundred codes keeps the decoder's table (and so the code width) from growing.
  constexpr std::uint32_t kClear = 256, kEnd = 257;
  constexpr int kBits = 9;
  // After a clear the decoder adds one entry per code from the second on, starting at 258. 250
  // literals fill 258 to 506, so the table stays below 512, where codes would widen to 10 bits.
  constexpr int kLiteralsPerClear = 250;
  static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  out.push_back(8);  // minimum code size
  CodeWriter codes(out);
  codes.Put(kClear, kBits);
  int sinceClear = 0;
  // With 6 levels, 128 scales to 40: thresholds 0-7 give level 2 and 8-15 give level 3, so half of
  // a 4 x 4 cell takes the brighter one. 0 and 255 come out as the lowest and highest level at any
  // threshold.
  auto level = [](int value, int levels, int threshold) {
    // value 0-255 to a level, with an ordered-dither threshold 0-15
    const int scaled = value * (levels - 1) * 16 / 255 + threshold;
    return std::min(levels - 1, scaled / 16);
  };
  for (int y = 0; y < picture.Height; ++y) {
    for (int x = 0; x < picture.Width; ++x) {
      const Pixel p = picture.At(x, y);
      const int threshold = kBayer[y & 3][x & 3];
      const int r = level(static_cast<int>((p >> 16) & 0xFF), kRedLevels, threshold);
      const int g = level(static_cast<int>((p >> 8) & 0xFF), kGreenLevels, threshold);
      const int b = level(static_cast<int>(p & 0xFF), kBlueLevels, threshold);
      if (sinceClear == kLiteralsPerClear) {
        codes.Put(kClear, kBits);
        sinceClear = 0;
      }
      codes.Put(static_cast<std::uint32_t>((r * kGreenLevels + g) * kBlueLevels + b), kBits);
      ++sinceClear;
    }
  }
  codes.Put(kEnd, kBits);
  codes.Finish();
  out.push_back(0x3B);  // trailer
  return out;
}

FileBytes PadJpegToSize(FileBytes jpeg, std::size_t size) {
  if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) throw std::invalid_argument("not a JPEG file");
  if (jpeg.size() > size) {
    throw std::length_error("JPEG of " + std::to_string(jpeg.size()) + " bytes is longer than " + std::to_string(size));
  }
  std::size_t missing = size - jpeg.size();
  if (missing > 0 && missing < 4) throw std::length_error("a JPEG cannot be padded by fewer than 4 bytes");
  FileBytes segments;
  while (missing > 0) {
    // One segment: FF FE, a length that counts itself (2 to 65535), then the text.
    std::size_t take = std::min<std::size_t>(missing, 65537);
    // With 65539 bytes missing, a full segment would leave 2, too few for another; taking 65533
    // leaves 6.
    if (missing - take > 0 && missing - take < 4) take -= 4;  // leave enough for a last segment
    const std::size_t length = take - 2;
    segments.push_back(0xFF);
    segments.push_back(0xFE);
    segments.push_back(static_cast<std::uint8_t>(length >> 8));
    segments.push_back(static_cast<std::uint8_t>(length));
    for (std::size_t i = 4; i < take; ++i) segments.push_back(static_cast<std::uint8_t>(' '));
    missing -= take;
  }
  // Placed right behind the two SOI bytes, so the file still starts with SOI and its own segments
  // keep their order.
  jpeg.insert(jpeg.begin() + 2, segments.begin(), segments.end());
  return jpeg;
}

}  // namespace slidesaver::authoring
