#include "platform/sdl/SdlPictureDecoder.h"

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
#include "platform/sdl/JpegFileDecoder.h"
#include "platform/sdl/PixelMemory.h"

namespace slidesaver::sdl {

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
// format's loader for bytes that merely look like it. (JPEG has a decoder of
// its own.)
Loader LoaderOf(PictureFormat format) {
  switch (format) {
    case PictureFormat::Png: return IMG_LoadPNG_RW;
    case PictureFormat::Gif: return IMG_LoadGIF_RW;
    case PictureFormat::Bmp: return IMG_LoadBMP_RW;
    case PictureFormat::Jpeg:
    case PictureFormat::Unknown: break;
  }
  return nullptr;
}

std::vector<Pixel> FreshPixels(std::size_t count) { return std::vector<Pixel>(count); }

// Copies a 32-bit surface's rows into the picture's pixels.
void CopyRows(const SDL_Surface& from, Picture& picture) {
  const auto* base = static_cast<const std::uint8_t*>(from.pixels);
  for (int y = 0; y < from.h; ++y) {
    std::memcpy(picture.Pixels.data() + static_cast<std::size_t>(y) * from.w,
                base + static_cast<std::size_t>(y) * from.pitch, static_cast<std::size_t>(from.w) * sizeof(Pixel));
  }
}

// Whether the loaded surface carries transparency the players show: an
// alpha channel, a colour key or a palette entry that is not opaque. A BMP's
// fourth byte counts only when its header has an alpha mask.
bool MayBeTransparent(const SDL_Surface& loaded, const PictureHeader& header) {
  if (header.Format == PictureFormat::Bmp && !header.BmpAlphaMask) return false;
  if (loaded.format->Amask != 0 || SDL_HasColorKey(const_cast<SDL_Surface*>(&loaded))) return true;
  if (const SDL_Palette* palette = loaded.format->palette) {
    for (int i = 0; i < palette->ncolors; ++i) {
      if (palette->colors[i].a != 255) return true;
    }
  }
  return false;
}

}  // namespace

PictureRef DecodePictureFile(const std::string& path, PixelMemoryUse memory) {
  // The format libraries are set up once, before pictures are decoded on several threads.
  static const int formats = IMG_Init(IMG_INIT_PNG);
  (void)formats;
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
  SDL_RWseek(file.get(), 0, RW_SEEK_SET);
  SurfacePtr loaded(LoaderOf(declared.Format)(file.get()));
  if (!loaded) Fail(path, IMG_GetError());

  picture->Width = loaded->w;
  picture->Height = loaded->h;
  picture->Pixels = takePixels(static_cast<std::size_t>(loaded->w) * static_cast<std::size_t>(loaded->h));
  if (picture->Pixels.empty()) return share(std::move(picture));
  if (SDL_MUSTLOCK(loaded.get())) SDL_LockSurface(loaded.get());
  if (MayBeTransparent(*loaded, declared)) {
    // 0xAARRGGBB, the colour key turned into coverage 0.
    SurfacePtr converted(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!converted) Fail(path, SDL_GetError());
    loaded.reset();
    if (SDL_MUSTLOCK(converted.get())) SDL_LockSurface(converted.get());
    CopyRows(*converted, *picture);
    picture->HasAlpha = std::any_of(picture->Pixels.begin(), picture->Pixels.end(), [](Pixel p) { return AlphaOf(p) != 255; });
    if (!picture->HasAlpha) {
      for (Pixel& p : picture->Pixels) p &= 0x00FFFFFFu;
    }
    return share(std::move(picture));
  }
  // Convert straight into the picture's own pixels: no second full-size copy.
  if (SDL_ConvertPixels(loaded->w, loaded->h, loaded->format->format, loaded->pixels, loaded->pitch,
                        SDL_PIXELFORMAT_RGB888, picture->Pixels.data(), loaded->w * static_cast<int>(sizeof(Pixel))) != 0) {
    // Palette formats cannot be converted pixel by pixel: go through a surface.
    SurfacePtr converted(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGB888, 0));
    if (!converted) Fail(path, SDL_GetError());
    if (SDL_MUSTLOCK(converted.get())) SDL_LockSurface(converted.get());
    CopyRows(*converted, *picture);
  }
  loaded.reset();
  // The pad byte of RGB888 is not guaranteed to be 0: keep only the colour.
  for (Pixel& p : picture->Pixels) p &= 0x00FFFFFFu;
  return share(std::move(picture));
}

}  // namespace slidesaver::sdl
