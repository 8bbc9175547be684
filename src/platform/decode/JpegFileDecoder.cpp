#include "platform/decode/JpegFileDecoder.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstring>

#include "platform/CmykPixels.h"

#if !defined(JCS_EXTENSIONS)
#error "the JPEG library must be libjpeg-turbo, which decodes into four-byte pixels"
#endif

namespace slidesaver::decode {

namespace {

// The library reports an error by calling error_exit, which must not return:
// it jumps back to the step that was running. The steps are functions that
// hold no object with a destructor, so the jump skips none.
struct ErrorManager {
  jpeg_error_mgr library;  // first, so the library's pointer to it is one to this
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

extern "C" void OnJpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings (damaged data, a file that ends early) are not failures: the
// picture is decoded as far as it goes.
extern "C" void OnJpegMessage(j_common_ptr, int) {}

// The four bytes of a pixel, in memory order, that read as 0xXXRRGGBB.
constexpr J_COLOR_SPACE kPixelLayout = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;

bool ReadHeader(jpeg_decompress_struct& info, ErrorManager& errors, std::FILE* file) {
  if (setjmp(errors.jump) != 0) return false;
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = info.num_components == 4 ? JCS_CMYK : kPixelLayout;
  info.quantize_colors = FALSE;
  jpeg_start_decompress(&info);
  return true;
}

// Rows of 0xXXRRGGBB pixels straight into their places; the pad byte cleared
// while the row is still in the cache.
bool ReadPixelRows(jpeg_decompress_struct& info, ErrorManager& errors, Pixel* pixels) {
  if (setjmp(errors.jump) != 0) return false;
  const std::size_t width = info.output_width;
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[8];
    const JDIMENSION first = info.output_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(8, info.output_height - first);
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = reinterpret_cast<JSAMPROW>(pixels + (first + i) * width);
    const JDIMENSION read = jpeg_read_scanlines(&info, rows, count);
    for (Pixel* p = pixels + first * width; p != pixels + (first + read) * width; ++p) *p &= 0x00FFFFFFu;
  }
  jpeg_finish_decompress(&info);
  return true;
}

// Rows of C, M, Y, K bytes through row, shown by the rule for CMYK without a
// profile; a picture with an Adobe marker stores them inverted (255 is no ink).
bool ReadCmykRows(jpeg_decompress_struct& info, ErrorManager& errors, Pixel* pixels, std::uint8_t* row,
                  bool inverted) {
  if (setjmp(errors.jump) != 0) return false;
  const std::size_t width = info.output_width;
  while (info.output_scanline < info.output_height) {
    const JDIMENSION y = info.output_scanline;
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(&info, rows, 1) != 1) continue;
    Pixel* out = pixels + y * width;
    const std::uint8_t* in = row;
    for (std::size_t x = 0; x < width; ++x, in += 4) {
      const auto ink = [&](int i) { return static_cast<std::uint8_t>(inverted ? 255u - in[i] : in[i]); };
      out[x] = PixelFromInk(ink(0), ink(1), ink(2), ink(3));
    }
  }
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace

JpegDecoding DecodeJpeg(std::FILE* file, const PictureSize& declared, bool adobeInverted, Picture& picture,
                        std::vector<Pixel> (*takePixels)(std::size_t)) {
  ErrorManager errors;
  errors.message[0] = '\0';
  jpeg_decompress_struct info;
  std::memset(&info, 0, sizeof info);
  info.err = jpeg_std_error(&errors.library);
  errors.library.error_exit = OnJpegError;
  errors.library.emit_message = OnJpegMessage;

  JpegDecoding result;
  try {
    const bool headerRead = ReadHeader(info, errors, file);
    if (headerRead && (info.output_width != declared.Width || info.output_height != declared.Height)) {
      std::snprintf(errors.message, sizeof errors.message, "the frame is %ux%u, not the %lldx%lld its header declares",
                    static_cast<unsigned>(info.output_width), static_cast<unsigned>(info.output_height),
                    static_cast<long long>(declared.Width), static_cast<long long>(declared.Height));
    } else if (headerRead) {
      picture.Width = static_cast<int>(info.output_width);
      picture.Height = static_cast<int>(info.output_height);
      picture.Pixels = takePixels(static_cast<std::size_t>(info.output_width) * info.output_height);
      if (info.out_color_space == JCS_CMYK) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(info.output_width) * 4);
        result.ok = ReadCmykRows(info, errors, picture.Pixels.data(), row.data(), adobeInverted);
      } else {
        result.ok = ReadPixelRows(info, errors, picture.Pixels.data());
      }
    }
  } catch (...) {
    jpeg_destroy_decompress(&info);
    throw;
  }
  jpeg_destroy_decompress(&info);
  if (!result.ok) result.message = errors.message[0] != '\0' ? errors.message : "JPEG decoding failed";
  return result;
}

}  // namespace slidesaver::decode
