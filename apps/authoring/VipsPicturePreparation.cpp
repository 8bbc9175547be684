// PicturePreparation through libvips: thumbnail() gives shrink-on-load,
// the EXIF orientation, the colour profile's conversion to sRGB and Lanczos3
// resampling in one pass that holds only a few rows of the picture at a time.
#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>

#include "PictureFitting.h"
#include "PicturePreparation.h"
#include "ShowFile.h"
#include "platform/PictureFormat.h"
#include "platform/posix/PosixServices.h"

namespace slidesaver::authoring {

namespace fs = std::filesystem;
using vips::VError;
using vips::VImage;

namespace {

// The library's warnings (libpng's "iCCP: known incorrect sRGB profile",
// libjpeg's "premature end of data") are not the user's business: real
// failures come back as errors and are reported once, naming the file.
void DropMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line.empty() ? "not a picture this tool can read" : line;
}

[[noreturn]] void Fail(const fs::path& file, const std::string& what) { throw AuthoringError(file.string() + ": " + what); }

// The library's error without its class name and the file name it repeats:
// "VipsForeignLoad: "a.jpg" is not a known file format" -> "not a known file format".
std::string LibraryError(const fs::path& file, const std::string& text) {
  std::string line = FirstLine(text);
  const std::string quoted = "\"" + file.string() + "\" ";
  if (const std::size_t at = line.find(quoted); at != std::string::npos) line.erase(at, quoted.size());
  if (line.rfind("Vips", 0) == 0 && line.find(": ") != std::string::npos) line.erase(0, line.find(": ") + 2);
  if (line.rfind("is ", 0) == 0) line.erase(0, 3);
  return "cannot read this picture: " + line;
}

std::vector<std::uint8_t> ReadAll(const fs::path& file) {
  std::optional<std::vector<std::uint8_t>> bytes = ReadWholeFile(file);
  if (!bytes) Fail(file, "cannot read the file");
  return std::move(*bytes);
}

int Orientation(const VImage& image) {
  if (image.get_typeof(VIPS_META_ORIENTATION) == 0) return 1;
  const int orientation = image.get_int(VIPS_META_ORIENTATION);
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

// The players' own reading of a file's header: one of their four formats,
// decoded by them (no refusal), declaring the size the library sees.
bool PlayersShowAsStored(const fs::path& file, std::int64_t width, std::int64_t height) {
  const std::unique_ptr<ReadableFile> bytes = posix::OpenForReading(file.string());
  if (!bytes) return false;
  const PictureHeader header = ReadPictureHeader(*bytes);
  return !PictureRefusal(header, file.string()) && header.Size && header.Size->Width == width &&
         header.Size->Height == height;
}

std::vector<std::uint8_t> Encode(VImage image, const PreparationSettings& settings) {
  const bool alpha = image.has_alpha();
  // 16-bit, grey, CMYK (once converted) and the like all become 8-bit sRGB.
  if (image.interpretation() != VIPS_INTERPRETATION_sRGB || image.format() != VIPS_FORMAT_UCHAR) {
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  }
  if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
  void* data = nullptr;
  std::size_t size = 0;
  if (alpha) {
    image.write_to_buffer(".png", &data, &size, VImage::option()->set("strip", true)->set("compression", 6));
  } else {
    image.write_to_buffer(".jpg", &data, &size,
                          VImage::option()->set("Q", settings.quality)->set("strip", true));
  }
  std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
  g_free(data);
  return bytes;
}

}  // namespace

void StartPictureLibrary() {
  static std::once_flag started;
  std::call_once(started, [] {
    if (VIPS_INIT("slidesaver-tool") != 0) throw AuthoringError("cannot start libvips: " + FirstLine(vips_error_buffer()));
    // Pictures are prepared on every core, one per thread: no threads inside one picture, no cache.
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
                      DropMessage, nullptr);
  });
}

void FinishPictureThread() { vips_thread_shutdown(); }

PreparedPicture PreparePicture(const fs::path& file, const PreparationSettings& settings) {
  StartPictureLibrary();
  std::error_code error;
  if (!fs::is_regular_file(file, error)) Fail(file, fs::exists(file, error) ? "not a regular file" : "no such file");
  try {
    const VImage header = VImage::new_from_file(file.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    const int orientation = Orientation(header);
    const bool turned = orientation >= 5;
    const std::int64_t width = turned ? header.height() : header.width();
    const std::int64_t height = turned ? header.width() : header.height();
    const FitGeometry g = FitToCanvas(width, height, settings);
    if (const std::optional<std::string> refusal = BeyondPlayerLimits(g, settings)) Fail(file, *refusal);

    const bool unchanged = g.width == width && g.height == height && orientation == 1 &&
                           header.get_typeof(VIPS_META_ICC_NAME) == 0 && header.format() == VIPS_FORMAT_UCHAR &&
                           (header.interpretation() == VIPS_INTERPRETATION_sRGB ||
                            header.interpretation() == VIPS_INTERPRETATION_B_W);
    if (unchanged && PlayersShowAsStored(file, width, height)) {
      // Decoded once in full, so that a damaged file is found now, not by the player.
      VImage::new_from_file(file.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR)).avg();
      PreparedPicture kept;
      kept.bytes = ReadAll(file);
      kept.width = g.width;
      kept.height = g.height;
      kept.kept = true;
      return kept;
    }

    VImage image = VImage::thumbnail(file.c_str(), g.scaledWidth,
                                     VImage::option()
                                         ->set("height", g.scaledHeight)
                                         ->set("size", VIPS_SIZE_FORCE)
                                         ->set("fail_on", VIPS_FAIL_ON_ERROR));
    // An embedded profile (Display P3 from phones, Adobe RGB) is converted
    // to sRGB here; a picture without one is taken as sRGB already.
    if (image.get_typeof(VIPS_META_ICC_NAME) != 0) {
      image = image.icc_transform("srgb", VImage::option()->set("embedded", true));
    }
    if (image.width() != g.width || image.height() != g.height) {
      image = image.extract_area((image.width() - g.width) / 2, (image.height() - g.height) / 2, g.width, g.height);
    }
    PreparedPicture prepared;
    prepared.bytes = Encode(image, settings);
    prepared.width = g.width;
    prepared.height = g.height;
    return prepared;
  } catch (const VError& e) {
    Fail(file, LibraryError(file, e.what()));
  }
}

StoredPictureSize CheckPictureAsStored(const fs::path& file) {
  StartPictureLibrary();
  const std::unique_ptr<ReadableFile> bytes = posix::OpenForReading(file.string());
  if (!bytes) throw AuthoringError("cannot read the file");
  const PictureHeader header = ReadPictureHeader(*bytes);
  if (const std::optional<std::string> refusal = PictureRefusal(header, file.string())) throw AuthoringError(*refusal);
  try {
    VImage::new_from_file(file.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR)).avg();
  } catch (const VError& e) {
    throw AuthoringError(LibraryError(file, e.what()));
  }
  return {static_cast<std::int32_t>(header.Size->Width), static_cast<std::int32_t>(header.Size->Height)};
}

std::uint64_t PreparationMemory(const fs::path& file, const PreparationSettings& settings) {
  StartPictureLibrary();
  try {
    const VImage header = VImage::new_from_file(file.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    const bool turned = Orientation(header) >= 5;
    const std::int64_t width = turned ? header.height() : header.width();
    const std::int64_t height = turned ? header.width() : header.height();
    const FitGeometry g = FitToCanvas(width, height, settings);
    const std::string loader = header.get_typeof("vips-loader") != 0 ? header.get_string("vips-loader") : "";
    // JPEG shrinks on load by 2, 4 or 8 (and, when scaled, holds its shrunk
    // pixels twice on the way: decoded and resampled) and WebP to the size asked for; the
    // other loaders give every pixel.
    double shrink = 1, copies = 1;
    const double factor = std::min(static_cast<double>(width) / std::max(1, g.scaledWidth),
                                   static_cast<double>(height) / std::max(1, g.scaledHeight));
    if (loader.rfind("jpegload", 0) == 0) {
      for (double s : {8.0, 4.0, 2.0}) {
        if (factor >= s) {
          shrink = s;
          break;
        }
      }
      if (factor > 1) copies = 2;
    } else if (loader.rfind("webpload", 0) == 0) {
      shrink = std::max(1.0, factor);
    }
    const auto bands = static_cast<std::uint64_t>(std::max(3, header.bands()));
    const std::uint64_t sample = vips_format_sizeof(header.format());
    const auto loaded = static_cast<std::uint64_t>(std::ceil(width / shrink) * std::ceil(height / shrink));
    const auto stored = static_cast<std::uint64_t>(g.width) * static_cast<std::uint64_t>(g.height);
    return static_cast<std::uint64_t>(copies) * loaded * bands * sample + stored * 4;
  } catch (const VError& e) {
    Fail(file, LibraryError(file, e.what()));
  }
}

std::optional<std::string> PictureDateTaken(const fs::path& file) {
  StartPictureLibrary();
  try {
    const VImage header = VImage::new_from_file(file.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    for (const char* field : {"exif-ifd2-DateTimeOriginal", "exif-ifd0-DateTime"}) {
      if (header.get_typeof(field) == 0) continue;
      // "2024:06:01 12:30:00 (2024:06:01 12:30:00, ASCII, 20 components, 20 bytes)"
      const std::string value = header.get_string(field);
      if (value.size() >= 19 && value[4] == ':' && value[10] == ' ') return value.substr(0, 19);
    }
  } catch (const VError&) {
  }
  return std::nullopt;
}

}  // namespace slidesaver::authoring
