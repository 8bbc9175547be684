// PicturePreparation through libvips: thumbnail() gives shrink-on-load,
// the EXIF orientation, the colour profile's conversion to sRGB and Lanczos3
// resampling in one pass that holds only a few rows of the picture at a time.
//
// Only the loaders of the formats pack reads are used: the library's
// untrusted loaders are blocked (JPEG XL's is let through: it is one of the
// formats), each file's loader is checked before it is opened, and a size
// beyond kMaxSourcePixels is refused from the header. BMP, which the library
// reads only through ImageMagick, is decoded by the players' own decoder.
#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>

#include "PictureFitting.h"
#include "PicturePreparation.h"
#include "ShowFile.h"
#include "platform/CmykPixels.h"
#include "platform/PictureFormat.h"
#include "platform/ShowFailure.h"
#include "platform/posix/PosixServices.h"
#include "platform/decode/PictureFileDecoder.h"

namespace slidesaver::authoring {

namespace fs = std::filesystem;
using vips::VError;
using vips::VImage;

namespace {

// The most pixels a picture may declare: its header is read, nothing of it
// decoded, when it declares more (a decompression bomb, or a file that would
// take minutes).
constexpr std::int64_t kMaxSourcePixels = std::int64_t{1} << 29;

constexpr const char* kFormatsRead = "JPEG, PNG, GIF, BMP, WebP, HEIC/HEIF, AVIF, TIFF, JPEG XL";

// The loaders of the formats read (BMP aside).
constexpr const char* kLoaders[] = {"VipsForeignLoadJpegFile", "VipsForeignLoadPngFile", "VipsForeignLoadNsgifFile",
                                    "VipsForeignLoadWebpFile", "VipsForeignLoadHeifFile", "VipsForeignLoadTiffFile",
                                    "VipsForeignLoadJxlFile"};

// What the library's other loaders read, for the message that refuses them.
struct OtherLoader {
  const char* prefix;
  const char* what;
};
constexpr OtherLoader kOtherLoaders[] = {
    {"VipsForeignLoadPdf", "a PDF document"},       {"VipsForeignLoadSvg", "an SVG drawing"},
    {"VipsForeignLoadPpm", "a PPM/PGM/PFM picture"}, {"VipsForeignLoadFits", "a FITS image"},
    {"VipsForeignLoadJp2k", "a JPEG 2000 picture"}, {"VipsForeignLoadMagick", "a file only ImageMagick would read"},
    {"VipsForeignLoadOpenexr", "an OpenEXR picture"}, {"VipsForeignLoadRad", "a Radiance HDR picture"},
    {"VipsForeignLoadOpenslide", "a slide scanner's image"}, {"VipsForeignLoadMatrix", "a matrix file"},
    {"VipsForeignLoadMat", "a MATLAB file"},         {"VipsForeignLoadAnalyze", "an Analyze image"},
    {"VipsForeignLoadVips", "a vips image"},         {"VipsForeignLoadCsv", "a CSV table"},
};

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
// "VipsForeignLoad: "a.jpg" is not a known file format" -> "not a known file
// format", "VipsSource: a.heic: bad seek" -> "bad seek".
std::string LibraryError(const fs::path& file, const std::string& text) {
  std::string line = FirstLine(text);
  const std::string quoted = "\"" + file.string() + "\" ";
  if (const std::size_t at = line.find(quoted); at != std::string::npos) line.erase(at, quoted.size());
  const std::string named = file.string() + ": ";
  if (const std::size_t at = line.find(named); at != std::string::npos) line.erase(at, named.size());
  if (line.rfind("Vips", 0) == 0 && line.find(": ") != std::string::npos) line.erase(0, line.find(": ") + 2);
  if (line.rfind("is ", 0) == 0) line.erase(0, 3);
  return "cannot read this picture: " + line;
}

// The library keeps one error text for the whole process, which every thread
// appends to, so a failure's own message can be told only when it fails
// alone. Pictures are prepared sharing the library; one that fails is tried
// again with the library to itself (new turns wait for it), its message read
// from an error text cleared before.
class LibraryTurns {
 public:
  void Share() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !alone_ && waitingAlone_ == 0; });
    ++sharing_;
  }
  void EndShare() {
    const std::lock_guard lock(mutex_);
    --sharing_;
    changed_.notify_all();
  }
  void Alone() {
    std::unique_lock lock(mutex_);
    ++waitingAlone_;
    changed_.wait(lock, [&] { return !alone_ && sharing_ == 0; });
    --waitingAlone_;
    alone_ = true;
  }
  void EndAlone() {
    const std::lock_guard lock(mutex_);
    alone_ = false;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int sharing_ = 0;
  int waitingAlone_ = 0;
  bool alone_ = false;
};

LibraryTurns& Turns() {
  static LibraryTurns turns;
  return turns;
}

// Every use of the library is within a turn of one of these.
struct SharedTurn {
  SharedTurn() { Turns().Share(); }
  ~SharedTurn() { Turns().EndShare(); }
  SharedTurn(const SharedTurn&) = delete;
  SharedTurn& operator=(const SharedTurn&) = delete;
};
struct TurnAlone {
  TurnAlone() {
    Turns().Alone();
    vips_error_clear();
  }
  ~TurnAlone() {
    vips_error_clear();
    Turns().EndAlone();
  }
  TurnAlone(const TurnAlone&) = delete;
  TurnAlone& operator=(const TurnAlone&) = delete;
};

// The work's result, or its own failure's message naming the file.
template <typename Work>
auto WithOwnErrors(const fs::path& file, Work work) -> decltype(work()) {
  try {
    const SharedTurn turn;
    return work();
  } catch (const VError&) {
  }
  const TurnAlone turn;
  try {
    return work();
  } catch (const VError& e) {
    Fail(file, LibraryError(file, e.what()));
  }
}

std::vector<std::uint8_t> ReadAll(const fs::path& file) {
  std::optional<std::vector<std::uint8_t>> bytes = ReadWholeFile(file);
  if (!bytes) Fail(file, "cannot read the file");
  return std::move(*bytes);
}

// A picture the players show as it is stored: its own bytes, untouched.
PreparedPicture KeptAsStored(const fs::path& file, const FitGeometry& g) {
  PreparedPicture kept;
  kept.bytes = ReadAll(file);
  kept.width = g.width;
  kept.height = g.height;
  kept.kept = true;
  return kept;
}

int Orientation(const VImage& image) {
  if (image.get_typeof(VIPS_META_ORIENTATION) == 0) return 1;
  const int orientation = image.get_int(VIPS_META_ORIENTATION);
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

PictureHeader PlayersHeader(const fs::path& file, std::uint64_t* fileSize = nullptr) {
  const std::unique_ptr<ReadableFile> bytes = posix::OpenForReading(file.string());
  if (!bytes) return {};
  if (fileSize != nullptr) *fileSize = bytes->Size();
  return ReadPictureHeader(*bytes);
}

// The players' own reading of a file's header: one of their four formats,
// decoded by them (no refusal), declaring the size the library sees.
bool PlayersShowAsStored(const fs::path& file, std::int64_t width, std::int64_t height) {
  const PictureHeader header = PlayersHeader(file);
  return !PictureRefusal(header, file.string()) && header.Size && header.Size->Width == width &&
         header.Size->Height == height;
}

// A JPEG too short for the size its header declares: every 8x8 block of
// every scan takes at least one bit of Huffman-coded data, so a file of fewer
// bytes than a sixty-fourth of its blocks (a margin for any sampling) holds
// no picture; a decoder would give nothing but fill. Arithmetic coding has
// no such floor.
void RefuseJpegWithoutData(const fs::path& file) {
  std::uint64_t size = 0;
  const PictureHeader header = PlayersHeader(file, &size);
  if (header.Format != PictureFormat::Jpeg || !header.Size || header.JpegArithmetic) return;
  const std::uint64_t blocks = static_cast<std::uint64_t>((header.Size->Width + 7) / 8) *
                               static_cast<std::uint64_t>((header.Size->Height + 7) / 8);
  if (size < blocks / 64) {
    Fail(file, "cannot read this picture: its " + std::to_string(size) + " bytes cannot hold the " +
                   std::to_string(header.Size->Width) + "x" + std::to_string(header.Size->Height) +
                   " pixels its header declares (a damaged picture)");
  }
}

enum class Reader { Library, PlayersDecoder };

// Which decoder reads the file, or the refusal of a format pack does not read.
Reader CheckedReader(const fs::path& file) {
  if (PlayersHeader(file).Format == PictureFormat::Bmp) return Reader::PlayersDecoder;
  const char* loader = vips_foreign_find_load(file.c_str());
  const std::string name = loader != nullptr ? loader : "";
  if (std::find(std::begin(kLoaders), std::end(kLoaders), name) != std::end(kLoaders)) {
    RefuseJpegWithoutData(file);
    return Reader::Library;
  }
  std::string what = "not one of the formats pack reads (" + std::string(kFormatsRead) + ")";
  for (const OtherLoader& other : kOtherLoaders) {
    if (name.rfind(other.prefix, 0) == 0) {
      what = std::string(other.what) + ", " + what;
      break;
    }
  }
  Fail(file, "cannot read this picture: " + what);
}

void RefuseBeyondSourceLimit(const fs::path& file, const VImage& header) {
  const std::int64_t pixels = std::int64_t{header.width()} * header.height();
  if (pixels > kMaxSourcePixels) {
    Fail(file, "cannot read this picture: it declares " + std::to_string(header.width()) + "x" +
                   std::to_string(header.height()) + " pixels, more than pack reads (" +
                   std::to_string(kMaxSourcePixels) + " in all)");
  }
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

// 8-bit pixels in the library, copied from a buffer.
VImage FromMemory(const std::vector<std::uint8_t>& pixels, int width, int height, int bands) {
  VipsImage* image = vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width, height, bands, VIPS_FORMAT_UCHAR);
  if (image == nullptr) throw VError();
  return VImage(image).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// Scaled to the fit's whole size, then cut to the canvas under Cover.
PreparedPicture Finish(VImage image, const FitGeometry& g, const PreparationSettings& settings) {
  if (image.width() != g.scaledWidth || image.height() != g.scaledHeight) {
    image = image.thumbnail_image(g.scaledWidth, VImage::option()
                                                     ->set("height", g.scaledHeight)
                                                     ->set("size", VIPS_SIZE_FORCE)
                                                     ->set("no_rotate", true));
  }
  if (image.width() != g.width || image.height() != g.height) {
    image = image.extract_area((image.width() - g.width) / 2, (image.height() - g.height) / 2, g.width, g.height);
  }
  PreparedPicture prepared;
  prepared.bytes = Encode(image, settings);
  prepared.width = g.width;
  prepared.height = g.height;
  return prepared;
}

// A BMP: decoded in full by the players' own decoder (so its refusals are
// theirs), then fitted.
PreparedPicture PrepareThroughPlayersDecoder(const fs::path& file, const PreparationSettings& settings) {
  PictureRef picture;
  try {
    picture = decode::DecodePictureFile(file.string());
  } catch (const ShowFailure& failure) {
    Fail(file, "cannot read this picture: " + failure.Description());
  }
  const FitGeometry g = FitToCanvas(picture->Width, picture->Height, settings);
  if (const std::optional<std::string> refusal = BeyondPlayerLimits(g, settings)) Fail(file, *refusal);
  if (g.width == picture->Width && g.height == picture->Height) {
    return KeptAsStored(file, g);
  }
  const int bands = picture->HasAlpha ? 4 : 3;
  std::vector<std::uint8_t> pixels;
  pixels.reserve(picture->Pixels.size() * static_cast<std::size_t>(bands));
  for (const Pixel p : picture->Pixels) {
    pixels.insert(pixels.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                                 static_cast<std::uint8_t>(p)});
    if (picture->HasAlpha) pixels.push_back(AlphaOf(p));
  }
  return WithOwnErrors(file, [&] { return Finish(FromMemory(pixels, picture->Width, picture->Height, bands), g, settings); });
}

// A CMYK picture without a colour profile, in the players' colours: decoded
// (shrunk on load where the format can), each pixel by the players' rule.
VImage PlainCmyk(const fs::path& file, const VImage& header, const FitGeometry& g, bool turned) {
  const int targetW = turned ? g.scaledHeight : g.scaledWidth, targetH = turned ? g.scaledWidth : g.scaledHeight;
  int shrink = 1;
  const bool jpeg = std::string(vips_foreign_find_load(file.c_str())) == "VipsForeignLoadJpegFile";
  while (jpeg && shrink < 8 && header.width() / (shrink * 2) >= targetW && header.height() / (shrink * 2) >= targetH) {
    shrink *= 2;
  }
  VImage ink = VImage::new_from_file(file.c_str(), jpeg ? VImage::option()
                                                              ->set("access", VIPS_ACCESS_SEQUENTIAL)
                                                              ->set("fail_on", VIPS_FAIL_ON_ERROR)
                                                              ->set("shrink", shrink)
                                                        : VImage::option()
                                                              ->set("access", VIPS_ACCESS_SEQUENTIAL)
                                                              ->set("fail_on", VIPS_FAIL_ON_ERROR));
  if (ink.bands() > 4) ink = ink.extract_band(0, VImage::option()->set("n", 4));
  if (ink.format() != VIPS_FORMAT_UCHAR) ink = ink.cast(VIPS_FORMAT_UCHAR, VImage::option()->set("shift", true));
  std::size_t size = 0;
  auto* samples = static_cast<std::uint8_t*>(ink.write_to_memory(&size));
  std::vector<std::uint8_t> rgb(size / 4 * 3);
  for (std::size_t i = 0, o = 0; i + 3 < size; i += 4, o += 3) {
    const Pixel p = PixelFromInk(samples[i], samples[i + 1], samples[i + 2], samples[i + 3]);
    rgb[o] = static_cast<std::uint8_t>(p >> 16);
    rgb[o + 1] = static_cast<std::uint8_t>(p >> 8);
    rgb[o + 2] = static_cast<std::uint8_t>(p);
  }
  g_free(samples);
  VImage image = FromMemory(rgb, ink.width(), ink.height(), 3);
  image.set(VIPS_META_ORIENTATION, Orientation(header));
  return image.autorot();
}

PreparedPicture PrepareThroughLibrary(const fs::path& file, const PreparationSettings& settings) {
  const VImage header = VImage::new_from_file(file.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
  RefuseBeyondSourceLimit(file, header);
  const int orientation = Orientation(header);
  const bool turned = orientation >= 5;
  const std::int64_t width = turned ? header.height() : header.width();
  const std::int64_t height = turned ? header.width() : header.height();
  const FitGeometry g = FitToCanvas(width, height, settings);
  if (const std::optional<std::string> refusal = BeyondPlayerLimits(g, settings)) Fail(file, *refusal);

  const bool profiled = header.get_typeof(VIPS_META_ICC_NAME) != 0;
  const bool unchanged = g.width == width && g.height == height && orientation == 1 && !profiled &&
                         header.format() == VIPS_FORMAT_UCHAR &&
                         (header.interpretation() == VIPS_INTERPRETATION_sRGB ||
                          header.interpretation() == VIPS_INTERPRETATION_B_W);
  if (unchanged && PlayersShowAsStored(file, width, height)) {
    // Decoded once in full, so that a damaged file is found now, not by the player.
    VImage::new_from_file(file.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR)).avg();
    return KeptAsStored(file, g);
  }
  if (header.interpretation() == VIPS_INTERPRETATION_CMYK && !profiled) {
    return Finish(PlainCmyk(file, header, g, turned), g, settings);
  }

  VImage image = VImage::thumbnail(file.c_str(), g.scaledWidth,
                                   VImage::option()
                                       ->set("height", g.scaledHeight)
                                       ->set("size", VIPS_SIZE_FORCE)
                                       ->set("fail_on", VIPS_FAIL_ON_ERROR));
  // An embedded profile (Display P3 from phones, Adobe RGB, a CMYK print
  // profile) is converted to sRGB here; a picture without one is taken as sRGB already.
  if (image.get_typeof(VIPS_META_ICC_NAME) != 0) {
    image = image.icc_transform("srgb", VImage::option()->set("embedded", true));
  }
  return Finish(image, g, settings);
}

}  // namespace

void StartPictureLibrary() {
  static std::once_flag started;
  std::call_once(started, [] {
    if (VIPS_INIT("slidesaver-tool") != 0) throw AuthoringError("cannot start libvips: " + FirstLine(vips_error_buffer()));
    vips_block_untrusted_set(TRUE);
    vips_operation_block_set("VipsForeignLoadJxl", FALSE);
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
  const Reader reader = [&] {
    const SharedTurn turn;
    return CheckedReader(file);
  }();
  if (reader == Reader::PlayersDecoder) return PrepareThroughPlayersDecoder(file, settings);
  return WithOwnErrors(file, [&] { return PrepareThroughLibrary(file, settings); });
}

StoredPictureSize CheckPictureAsStored(const fs::path& file) {
  StartPictureLibrary();
  const std::unique_ptr<ReadableFile> bytes = posix::OpenForReading(file.string());
  if (!bytes) throw AuthoringError("cannot read the file");
  const PictureHeader header = ReadPictureHeader(*bytes);
  if (const std::optional<std::string> refusal = PictureRefusal(header, file.string())) throw AuthoringError(*refusal);
  const StoredPictureSize size{static_cast<std::int32_t>(header.Size->Width), static_cast<std::int32_t>(header.Size->Height)};
  if (header.Format == PictureFormat::Bmp) {
    try {
      decode::DecodePictureFile(file.string());
    } catch (const ShowFailure& failure) {
      throw AuthoringError(failure.Description());
    }
    return size;
  }
  try {
    {
      const SharedTurn turn;
      CheckedReader(file);
    }
    WithOwnErrors(file, [&] {
      VImage::new_from_file(file.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR)).avg();
      return 0;
    });
  } catch (const AuthoringError& e) {
    // The message without the path this function's callers put before it.
    const std::string text = e.what(), prefix = file.string() + ": ";
    throw AuthoringError(text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text);
  }
  return size;
}

std::uint64_t PreparationMemory(const fs::path& file, const PreparationSettings& settings) {
  StartPictureLibrary();
  try {
    // Within a turn like every use of the library, so that a failure here
    // never writes into a message another picture is reading alone.
    const SharedTurn turn;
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
  const SharedTurn turn;
  try {
    if (CheckedReader(file) != Reader::Library) return std::nullopt;
    const VImage header = VImage::new_from_file(file.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    for (const char* field : {"exif-ifd2-DateTimeOriginal", "exif-ifd0-DateTime"}) {
      if (header.get_typeof(field) == 0) continue;
      // "2024:06:01 12:30:00 (2024:06:01 12:30:00, ASCII, 20 components, 20 bytes)"
      const std::string value = header.get_string(field);
      if (value.size() >= 19 && value[4] == ':' && value[10] == ' ') return value.substr(0, 19);
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace slidesaver::authoring
