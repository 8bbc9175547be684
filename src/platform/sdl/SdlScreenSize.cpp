#include "platform/sdl/SdlScreenSize.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/posix/SessionBus.h"
#include "platform/x11/X11Monitors.h"

namespace slidesaver::sdl {

std::optional<std::pair<int, int>> CurrentScreenSize() {
  // Without a window system SDL would fall back to a driver without a screen
  // (and say so on stderr); a size made up by it is no display's size.
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) return std::nullopt;
  // On X the monitors as RandR lists them, as the player lays the canvas out:
  // SDL counts outputs, and one output may hold several monitors
  // (xrandr --setmonitor), so its first display may span them all.
  x11::MonitorLayout layout;
  if (std::getenv("DISPLAY") != nullptr && x11::ReadMonitorLayout(layout) && layout.primary.width > 0 &&
      layout.primary.height > 0) {
    return std::make_pair(layout.primary.width, layout.primary.height);
  }
  posix::UseOnlyAnExistingSessionBus();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::nullopt;
  const char* driver = SDL_GetCurrentVideoDriver();
  SDL_DisplayMode mode{};
  const bool known = driver != nullptr && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0 &&
                     SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (!known) return std::nullopt;
  return std::make_pair(mode.w, mode.h);
}

}  // namespace slidesaver::sdl
