// PNG through libpng and JPEG through libjpeg: the encoders of the Linux tool.
#include "authoring/pictures/PictureEncoders.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <jpeglib.h>

#include "authoring/pictures/PictureEncoderSupport.h"

namespace slidesaver::authoring {

namespace {

// libpng hands over its output in pieces; the io pointer is the FileBytes given to
// png_set_write_fn, so the file grows by appending.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<FileBytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Must exist though it does nothing: given a null flush function, libpng may fall back to its
// stdio one, which would treat the FileBytes as a FILE.
void PngFlush(png_structp) {}

// libpng requires that an error handler does not return. The exception leaves through libpng's
// frames to the catch in EncodePng, which frees the structs and passes it on.
[[noreturn]] void PngError(png_structp, png_const_charp message) { throw std::runtime_error(std::string("PNG: ") + message); }

void PngWarning(png_structp, png_const_charp) {}

}  // namespace

FileBytes EncodePng(const Picture& picture, int level) {
  CheckSize(picture);
  // Converted before the write struct exists, so a failed allocation here leaves nothing to
  // destroy.
  const std::vector<std::uint8_t> rgb = Rgb24(picture);
  FileBytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (png == nullptr) throw std::runtime_error("PNG: out of memory");
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("PNG: out of memory");
  }
  try {
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.Width), static_cast<png_uint_32>(picture.Height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.Height; ++y) {
      // The row number is widened first, so the whole offset is computed in size_t and not in int.
      png_write_row(png, rgb.data() + static_cast<std::size_t>(y) * picture.Width * 3);
    }
    png_write_end(png, nullptr);
  } catch (...) {
    png_destroy_write_struct(&png, &info);
    throw;
  }
  png_destroy_write_struct(&png, &info);
  return out;
}

namespace {

struct JpegFailure {
  std::string message;
};

// Replaces libjpeg's default handler, which ends the process. It must not return either; the text
// is copied into the exception before the local buffer goes.
[[noreturn]] void JpegErrorExit(j_common_ptr info) {
  char message[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, message);
  throw JpegFailure{message};
}

void JpegSilent(j_common_ptr, int) {}

}  // namespace

FileBytes EncodeJpeg(const Picture& picture, const JpegOptions& options) {
  CheckSize(picture);
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // Installed before jpeg_create_compress, because creating the object can already report an
  // error.
  info.err = jpeg_std_error(&errors);
  errors.error_exit = JpegErrorExit;
  errors.emit_message = JpegSilent;
  // Starting from null makes jpeg_mem_dest allocate the buffer with malloc. Pointer and size are
  // final only after jpeg_finish_compress, hence the copy into out after it, and the memory is
  // released here with free.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  FileBytes out;
  try {
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(picture.Width);
    info.image_height = static_cast<JDIMENSION>(picture.Height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; they also choose the file's
    // colour space, so the grayscale choice has to follow.
    jpeg_set_defaults(&info);
    if (options.grayscale) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    // TRUE keeps the quantisation values within 255, as baseline JPEG needs, even at low quality.
    jpeg_set_quality(&info, options.quality, TRUE);
    // Progressive by spectral selection only: the DC coefficients of all
    // components in one scan, then each component's AC band in one scan, so
    // runs of empty blocks cost next to nothing.
    static const jpeg_scan_info kColourScans[] = {
        {3, {0, 1, 2, 0}, 0, 0, 0, 0}, {1, {0, 0, 0, 0}, 1, 63, 0, 0},
        {1, {1, 0, 0, 0}, 1, 63, 0, 0}, {1, {2, 0, 0, 0}, 1, 63, 0, 0}};
    static const jpeg_scan_info kGrayScans[] = {{1, {0, 0, 0, 0}, 0, 0, 0, 0}, {1, {0, 0, 0, 0}, 1, 63, 0, 0}};
    if (options.progressive) {
      info.optimize_coding = TRUE;
      info.scan_info = options.grayscale ? kGrayScans : kColourScans;
      // The counts must match the lengths of the two scan tables.
      info.num_scans = options.grayscale ? 2 : 4;
    }
    jpeg_start_compress(&info, TRUE);
    const std::vector<std::uint8_t> rgb = Rgb24(picture);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (info.next_scanline < info.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + static_cast<std::size_t>(info.next_scanline) * picture.Width * 3);
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    out.assign(buffer, buffer + size);
  } catch (const JpegFailure& failure) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    throw std::runtime_error("JPEG: " + failure.message);
  }
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

}  // namespace slidesaver::authoring
