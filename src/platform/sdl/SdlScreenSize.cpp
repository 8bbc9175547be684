#include "platform/sdl/SdlScreenSize.h"

#include <SDL.h>

namespace slidesaver::sdl {

std::optional<std::pair<int, int>> CurrentScreenSize() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::nullopt;
  SDL_DisplayMode mode{};
  const bool known = SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (!known) return std::nullopt;
  return std::make_pair(mode.w, mode.h);
}

}  // namespace slidesaver::sdl
