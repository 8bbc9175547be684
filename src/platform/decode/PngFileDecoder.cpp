#include "platform/decode/PngFileDecoder.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstring>

namespace slidesaver::decode {

namespace {

// The library reports an error by calling the error function, which must not
// return: it jumps back to the step that was running. The steps are
// functions that hold no object with a destructor, so the jump skips none.
struct ErrorText {
  char message[200];
};

extern "C" void OnPngError(png_structp png, png_const_charp what) {
  auto* text = static_cast<ErrorText*>(png_get_error_ptr(png));
  std::snprintf(text->message, sizeof text->message, "%s", what != nullptr ? what : "PNG decoding failed");
  png_longjmp(png, 1);
}

extern "C" void OnPngWarning(png_structp, png_const_charp) {}

struct ReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadState() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

struct Layout {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  bool alpha = false;  // coverage kept in the top byte; otherwise the top byte is 0
  int passes = 1;
};

// Reads the header and asks the library for four bytes a pixel that read, in
// the machine's order, as 0xAARRGGBB (0x00RRGGBB for a picture without
// transparency).
bool ReadHeader(png_structp png, png_infop info, std::FILE* file, Layout& layout) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  png_set_user_limits(png, static_cast<png_uint_32>(kMaxPictureSide), static_cast<png_uint_32>(kMaxPictureSide));
  png_read_info(png, info);
  layout.width = png_get_image_width(png, info);
  layout.height = png_get_image_height(png, info);
  const png_byte colour = png_get_color_type(png, info);
  layout.alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  // Palette to RGB, grey of fewer than 8 bits to 8, a transparent colour to coverage.
  png_set_expand(png);
  if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
  if ((colour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if constexpr (std::endian::native == std::endian::little) {
    png_set_bgr(png);  // B, G, R, A in memory
    if (!layout.alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  } else {
    if (layout.alpha) png_set_swap_alpha(png);  // A, R, G, B in memory
    if (!layout.alpha) png_set_filler(png, 0, PNG_FILLER_BEFORE);
  }
  layout.passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(layout.width) * 4) {
    png_error(png, "unexpected row layout");
  }
  return true;
}

// Each pass's rows straight into their places (an interlaced picture's later
// passes fill in the pixels between the earlier ones).
bool ReadRows(png_structp png, const Layout& layout, Pixel* pixels) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  for (int pass = 0; pass < layout.passes; ++pass) {
    for (png_uint_32 y = 0; y < layout.height; ++y) {
      png_read_row(png, reinterpret_cast<png_bytep>(pixels + static_cast<std::size_t>(y) * layout.width), nullptr);
    }
  }
  return true;
}

}  // namespace

PngDecoding DecodePng(std::FILE* file, const PictureSize& declared, Picture& picture,
                      std::vector<Pixel> (*takePixels)(std::size_t)) {
  ErrorText errors;
  errors.message[0] = '\0';
  PngDecoding result;
  ReadState state;
  state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, OnPngError, OnPngWarning);
  if (state.png != nullptr) state.info = png_create_info_struct(state.png);
  if (state.png == nullptr || state.info == nullptr) {
    result.message = "out of memory";
    return result;
  }
  Layout layout;
  if (!ReadHeader(state.png, state.info, file, layout)) {
  } else if (layout.width != declared.Width || layout.height != declared.Height) {
    std::snprintf(errors.message, sizeof errors.message, "the image is %ux%u, not the %lldx%lld its header declares",
                  static_cast<unsigned>(layout.width), static_cast<unsigned>(layout.height),
                  static_cast<long long>(declared.Width), static_cast<long long>(declared.Height));
  } else {
    picture.Width = static_cast<int>(layout.width);
    picture.Height = static_cast<int>(layout.height);
    picture.Pixels = takePixels(static_cast<std::size_t>(layout.width) * layout.height);
    result.ok = ReadRows(state.png, layout, picture.Pixels.data());
  }
  if (!result.ok) {
    result.message = errors.message[0] != '\0' ? errors.message : "PNG decoding failed";
    return result;
  }
  picture.HasAlpha =
      layout.alpha && std::any_of(picture.Pixels.begin(), picture.Pixels.end(), [](Pixel p) { return AlphaOf(p) != 255; });
  if (layout.alpha && !picture.HasAlpha) {
    for (Pixel& p : picture.Pixels) p &= 0x00FFFFFFu;
  }
  return result;
}

}  // namespace slidesaver::decode
