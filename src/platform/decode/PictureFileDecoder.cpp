#include "platform/decode/PictureFileDecoder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/PictureFormat.h"
#include "platform/ShowFailure.h"
#include "platform/decode/PngFileDecoder.h"
#include "platform/decode/JpegFileDecoder.h"
#include "platform/decode/PixelMemory.h"

namespace slidesaver::decode {

namespace {

struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// SDL keeps its error text per thread; a decoding thread that ends frees it.
struct ThreadCleanup {
  ~ThreadCleanup() { SDL_TLSCleanup(); }
};
thread_local ThreadCleanup threadCleanup;

[[noreturn]] void Fail(const std::string& path, const char* what) {
  std::string message = what != nullptr && what[0] != '\0' ? what : "unknown picture format";
  throw ShowFailure(message + " (" + path + ")", "SDL_image");
}

// The picture file seen through the header reader.
class RwFile : public ReadableFile {
 public:
  explicit RwFile(SDL_RWops* file) : file_(file) {}
  std::uint64_t Size() const override {
    const Sint64 size = SDL_RWsize(file_);
    return size > 0 ? static_cast<std::uint64_t>(size) : 0;
  }
  bool ReadAt(std::uint64_t offset, void* destination, std::size_t n) override {
    if (offset > static_cast<std::uint64_t>(INT64_MAX) || SDL_RWseek(file_, static_cast<Sint64>(offset), RW_SEEK_SET) < 0) {
      return false;
    }
    return SDL_RWread(file_, destination, 1, n) == n;
  }

 private:
  SDL_RWops* file_;
};

using Loader = SDL_Surface* (*)(SDL_RWops*);

// The format's own loader, not the guessing one: a guess may pick another
// format's loader for bytes that merely look like it. (JPEG and PNG have
// decoders of their own.)
Loader LoaderOf(PictureFormat format) {
  switch (format) {
    case PictureFormat::Gif: return IMG_LoadGIF_RW;
    case PictureFormat::Bmp: return IMG_LoadBMP_RW;
    case PictureFormat::Png:
    case PictureFormat::Jpeg:
    case PictureFormat::Unknown: break;
  }
  return nullptr;
}

std::vector<Pixel> FreshPixels(std::size_t count) { return std::vector<Pixel>(count); }

// A BMP's fourth byte or palette entry counts only when its header has an
// alpha mask (Windows draws a plain 32-bit BMP opaque).
bool TransparencyShown(const PictureHeader& header) {
  return header.Format != PictureFormat::Bmp || header.BmpAlphaMask;
}

// An 8-bit palette surface (every GIF, a BMP of up to 8 bits) looked up
// straight into the picture's pixels: 0xAARRGGBB, the colour key coverage 0.
void LookUpPalette(const SDL_Surface& loaded, bool transparency, Picture& picture) {
  Pixel colours[256];
  const SDL_Palette& palette = *loaded.format->palette;
  Uint32 key = 0;
  const bool keyed = SDL_GetColorKey(const_cast<SDL_Surface*>(&loaded), &key) == 0;
  for (int i = 0; i < 256; ++i) {
    const SDL_Color c = i < palette.ncolors ? palette.colors[i] : SDL_Color{0, 0, 0, 255};
    const Pixel alpha = keyed && key == static_cast<Uint32>(i) ? 0 : c.a;
    colours[i] = (alpha << 24) | MakePixel(c.r, c.g, c.b);
  }
  const auto* base = static_cast<const std::uint8_t*>(loaded.pixels);
  Pixel* out = picture.Pixels.data();
  for (int y = 0; y < loaded.h; ++y) {
    const std::uint8_t* row = base + static_cast<std::size_t>(y) * loaded.pitch;
    for (int x = 0; x < loaded.w; ++x) *out++ = colours[row[x]];
  }
  picture.HasAlpha = transparency && std::any_of(picture.Pixels.begin(), picture.Pixels.end(),
                                                 [](Pixel p) { return AlphaOf(p) != 255; });
}

}  // namespace

PictureRef DecodePictureFile(const std::string& path, PixelMemoryUse memory) {
  (void)&threadCleanup;
  const auto takePixels = memory == PixelMemoryUse::Kept ? &TakePixelMemory : &FreshPixels;
  const auto share = [memory](std::unique_ptr<Picture> picture) {
    return memory == PixelMemoryUse::Kept ? SharePicture(std::move(picture)) : PictureRef(std::move(picture));
  };
  SDL_ClearError();
  // Opened once: the header read, the check and the decode see the same file.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> opened(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!opened) Fail(path, std::strerror(errno));
  const std::unique_ptr<SDL_RWops, int (*)(SDL_RWops*)> file(SDL_RWFromFP(opened.get(), SDL_FALSE), &SDL_RWclose);
  if (!file) Fail(path, SDL_GetError());
  // The declared size is checked here too, so that no caller can make the
  // library allocate for a picture beyond the limits.
  RwFile header(file.get());
  const PictureHeader declared = ReadPictureHeader(header);
  if (const std::optional<std::string> refusal = PictureRefusal(declared, path)) {
    throw ShowFailure(*refusal, "SDL_image");
  }
  auto picture = std::make_unique<Picture>();
  if (declared.Format == PictureFormat::Jpeg) {
    std::rewind(opened.get());
    const JpegDecoding decoded = DecodeJpeg(opened.get(), *declared.Size, declared.JpegAdobe, *picture, takePixels);
    if (!decoded.ok) Fail(path, decoded.message.c_str());
    return share(std::move(picture));
  }
  if (declared.Format == PictureFormat::Png) {
    std::rewind(opened.get());
    const decode::PngDecoding decoded = decode::DecodePng(opened.get(), *declared.Size, *picture, takePixels);
    if (!decoded.ok) Fail(path, decoded.message.c_str());
    return share(std::move(picture));
  }
  SDL_RWseek(file.get(), 0, RW_SEEK_SET);
  SurfacePtr loaded(LoaderOf(declared.Format)(file.get()));
  if (!loaded) Fail(path, IMG_GetError());

  picture->Width = loaded->w;
  picture->Height = loaded->h;
  picture->Pixels = takePixels(static_cast<std::size_t>(loaded->w) * static_cast<std::size_t>(loaded->h));
  if (picture->Pixels.empty()) return share(std::move(picture));
  if (SDL_MUSTLOCK(loaded.get())) SDL_LockSurface(loaded.get());
  // Straight into the picture's own pixels: the loaded surface is the only
  // other copy.
  const bool transparency = TransparencyShown(declared);
  if (loaded->format->palette != nullptr && loaded->format->BitsPerPixel == 8) {
    LookUpPalette(*loaded, transparency, *picture);
  } else {
    const bool alpha = transparency && loaded->format->Amask != 0;
    if (SDL_ConvertPixels(loaded->w, loaded->h, loaded->format->format, loaded->pixels, loaded->pitch,
                          alpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888, picture->Pixels.data(),
                          loaded->w * static_cast<int>(sizeof(Pixel))) != 0) {
      Fail(path, SDL_GetError());
    }
    picture->HasAlpha = alpha && std::any_of(picture->Pixels.begin(), picture->Pixels.end(),
                                             [](Pixel p) { return AlphaOf(p) != 255; });
  }
  loaded.reset();
  // The pad byte of RGB888 is not guaranteed to be 0: keep only the colour.
  if (!picture->HasAlpha) {
    for (Pixel& p : picture->Pixels) p &= 0x00FFFFFFu;
  }
  return share(std::move(picture));
}

std::uint64_t DecodingWorkBytes(const PictureHeader& header) {
  const PictureSize size = header.Size.value_or(PictureSize{});
  const auto width = static_cast<std::uint64_t>(std::max<std::int64_t>(size.Width, 0));
  const auto height = static_cast<std::uint64_t>(std::max<std::int64_t>(size.Height, 0));
  std::uint64_t surface = 0;  // the loaded surface, its rows padded to four bytes
  switch (header.Format) {
    case PictureFormat::Jpeg: surface = header.JpegCoefficientBytes; break;
    case PictureFormat::Gif: surface = (width + 3) / 4 * 4 * height; break;  // 8-bit, at most the declared size
    case PictureFormat::Bmp: {
      // 1, 4 and 8 bits become an 8-bit surface; 16, 24 and 32 keep their bytes.
      const std::uint64_t pixelBytes = std::clamp<std::uint64_t>((static_cast<std::uint64_t>(std::max(header.BmpBitCount, 0)) + 7) / 8, 1, 4);
      surface = (width * pixelBytes + 3) / 4 * 4 * height;
      break;
    }
    case PictureFormat::Png:
    case PictureFormat::Unknown: break;
  }
  return surface + DecodingRowBytes(size);
}

}  // namespace slidesaver::decode
