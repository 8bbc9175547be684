#include "platform/sdl/SdlPictureDecoder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <memory>

#include "platform/ShowFailure.h"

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

// The formats a show may hold, told by their first bytes: the ones whose
// declared size the player checks before decoding, and that every build of
// the player reads. Anything else is refused before a loader sees it.
using Loader = SDL_Surface* (*)(SDL_RWops*);

Loader LoaderOf(SDL_RWops* file) {
  unsigned char magic[8] = {};
  const Sint64 start = SDL_RWtell(file);
  const size_t got = SDL_RWread(file, magic, 1, sizeof magic);
  SDL_RWseek(file, start, RW_SEEK_SET);
  static constexpr unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The format's own loader, not the guessing one: a guess may pick another
  // format's loader for bytes that merely look like it.
  if (got >= 8 && std::memcmp(magic, kPng, 8) == 0) return IMG_LoadPNG_RW;
  if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) return IMG_LoadJPG_RW;
  if (got >= 6 && (std::memcmp(magic, "GIF87a", 6) == 0 || std::memcmp(magic, "GIF89a", 6) == 0)) return IMG_LoadGIF_RW;
  if (got >= 2 && magic[0] == 'B' && magic[1] == 'M') return IMG_LoadBMP_RW;
  return nullptr;
}

}  // namespace

PictureRef DecodePictureFile(const std::string& path) {
  // The format libraries are set up once, before pictures are decoded on several threads.
  static const int formats = IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG);
  (void)formats;
  (void)&threadCleanup;
  SDL_ClearError();
  SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
  if (file == nullptr) Fail(path, SDL_GetError());
  const Loader loader = LoaderOf(file);
  SurfacePtr loaded(loader != nullptr ? loader(file) : nullptr);
  SDL_RWclose(file);
  if (loader == nullptr) Fail(path, "Not a JPEG, PNG, GIF or BMP picture");
  if (!loaded) Fail(path, IMG_GetError());

  // Convert straight into the picture's own pixels: no second full-size copy.
  auto picture = std::make_shared<Picture>();
  picture->Width = loaded->w;
  picture->Height = loaded->h;
  picture->Pixels.resize(static_cast<std::size_t>(loaded->w) * static_cast<std::size_t>(loaded->h));
  if (!picture->Pixels.empty() &&
      SDL_ConvertPixels(loaded->w, loaded->h, loaded->format->format, loaded->pixels, loaded->pitch,
                        SDL_PIXELFORMAT_RGB888, picture->Pixels.data(), loaded->w * static_cast<int>(sizeof(Pixel))) != 0) {
    // Palette formats cannot be converted pixel by pixel: go through a surface.
    SurfacePtr converted(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGB888, 0));
    if (!converted) Fail(path, SDL_GetError());
    if (SDL_MUSTLOCK(converted.get())) SDL_LockSurface(converted.get());
    const auto* base = static_cast<const std::uint8_t*>(converted->pixels);
    for (int y = 0; y < converted->h; ++y) {
      std::memcpy(picture->Pixels.data() + static_cast<std::size_t>(y) * converted->w,
                  base + static_cast<std::size_t>(y) * converted->pitch,
                  static_cast<std::size_t>(converted->w) * sizeof(Pixel));
    }
    if (SDL_MUSTLOCK(converted.get())) SDL_UnlockSurface(converted.get());
  }
  loaded.reset();
  // The pad byte of RGB888 is not guaranteed to be 0: keep only the colour.
  for (Pixel& p : picture->Pixels) p &= 0x00FFFFFFu;
  return picture;
}

}  // namespace slidesaver::sdl
