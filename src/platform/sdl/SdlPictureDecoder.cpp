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

}  // namespace

PictureRef DecodePictureFile(const std::string& path) {
  // The format libraries are set up once, before pictures are decoded on several threads.
  static const int formats = IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG | IMG_INIT_TIF | IMG_INIT_WEBP);
  (void)formats;
  (void)&threadCleanup;
  SDL_ClearError();
  SurfacePtr loaded(IMG_Load(path.c_str()));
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
