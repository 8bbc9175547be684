// The own window and its presentation.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstring>

#include "platform/ShowFailure.h"
#include "platform/sdl/SdlPlatformState.h"
#include "platform/x11/X11Connection.h"

namespace slidesaver::sdl {

// Keeps one borderless window over the whole desktop and copies the show's canvas into its surface
// on the primary monitor. CreateShowWindow has to come before ShowWindow and PresentCanvas, which
// throw without a window. Each present either copies the changed part through BlitCanvas or, when
// the canvas, its place or the window surface differs from what State remembers, goes through
// RepaintAll, which records the new combination. DestroyShowWindow writes the frame log and clears
// the window state, while video stays up for a later window.
void FailSdl(const char* what) {
  const char* error = SDL_GetError();
  throw ShowFailure(std::string(what) + ": " + (error != nullptr && error[0] != '\0' ? error : "unknown error"),
                    "SDL");
}

// Scales in double, since the counter times a million could overflow 64 bits. A counter of
// 5,000,000 at 1,000,000,000 ticks a second gives 5000.
std::uint64_t SdlPlatform::State::Microseconds() {
  return static_cast<std::uint64_t>(static_cast<double>(SDL_GetPerformanceCounter()) * 1e6 /
                                    static_cast<double>(SDL_GetPerformanceFrequency()));
}

void SdlPlatform::State::WriteFrameLog() {
  // Without a single present no file is written, even if pictures were decoded.
  if (frameLog == nullptr || presentTimes.empty()) return;
  if (std::FILE* out = std::fopen(frameLog, "w")) {
    for (const std::uint64_t t : presentTimes) std::fprintf(out, "%llu\n", static_cast<unsigned long long>(t));
    std::lock_guard lock(decodeTimesMutex);
    for (const auto& [start, end] : decodeTimes) {
      std::fprintf(out, "decode %llu %llu\n", static_cast<unsigned long long>(start),
                   static_cast<unsigned long long>(end));
    }
    std::fclose(out);
  }
  // Emptying the list makes a second call return early, so the destructor's repeated
  // DestroyShowWindow does not overwrite the log just written.
  presentTimes.clear();
}

void SdlPlatform::State::StartVideo() {
  // Callers may ask repeatedly; only the first successful call does the work.
  if (videoUp) return;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) FailSdl("SDL_InitSubSystem(SDL_INIT_VIDEO)");
  // Without a display SDL falls back to drivers that show nothing; a show
  // there would run unseen and unstoppable by any input.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
    // videoUp is still false here, so the destructor would not shut the subsystem down; it has to
    // happen before the throw.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw ShowFailure(std::string("No display to show on (SDL video driver ") + (driver ? driver : "none") + ").",
                      "SDL");
  }
  videoUp = true;
  // Keys count, characters do not: no text input, so no input method is
  // pumped on every yield.
  SDL_StopTextInput();
  SDL_EventState(SDL_TEXTINPUT, SDL_DISABLE);
  SDL_EventState(SDL_TEXTEDITING, SDL_DISABLE);
  // ShowCursor calls made before video was up changed only the count; this puts that count into
  // effect.
  ApplyCursor();
}

void SdlPlatform::State::ApplyCursor() {
  // A count of 0 still shows the cursor, -1 hides it.
  if (videoUp) SDL_ShowCursor(cursorCount < 0 ? SDL_DISABLE : SDL_ENABLE);
}

x11::MonitorLayout SdlPlatform::State::Desktop() {
  x11::MonitorLayout layout;
  if (x11::ReadMonitorLayout(layout)) return layout;
  SDL_Rect bounds{0, 0, 0, 0};
  if (SDL_GetDisplayBounds(0, &bounds) != 0) FailSdl("SDL_GetDisplayBounds");
  layout.all = layout.primary = x11::ScreenRect{bounds.x, bounds.y, bounds.w, bounds.h};
  return layout;
}

SDL_Surface* SdlPlatform::State::WindowSurface() {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) FailSdl("SDL_GetWindowSurface");
  return surface;
}

SDL_Rect SdlPlatform::State::BlitCanvas(SDL_Surface* target, const Surface& canvas, const SurfaceRect& part) {
  const Picture& image = canvas.Image();
  if (image.Width <= 0 || image.Height <= 0 || part.Empty()) return SDL_Rect{0, 0, 0, 0};
  SDL_Rect from{part.Left, part.Top, part.Width, part.Height};
  // Part coordinates are relative to the canvas, the canvas's to the primary monitor, and that
  // monitor's to the window. With the monitor at x 1920, the canvas at 100 and the part at 10, the
  // copy starts at window x 2030.
  SDL_Rect place{primaryOrigin.x + canvas.Left() + part.Left, primaryOrigin.y + canvas.Top() + part.Top, part.Width,
                 part.Height};
  // The canvas's 0x00RRGGBB pixels are SDL_PIXELFORMAT_RGB888 as they
  // stand: on a window surface of that format (X11's 24-bit TrueColor) the
  // rows are copied straight, which is faster than SDL's own copying blit.
  if (target->format->format == SDL_PIXELFORMAT_RGB888) {
    const SDL_Rect bounds{0, 0, target->w, target->h};
    SDL_Rect covered;
    if (SDL_IntersectRect(&place, &bounds, &covered) != SDL_TRUE) return SDL_Rect{0, 0, 0, 0};
    // Clipping on the left or top must skip the same amount in the source. A part 100 wide placed
    // at x -20 is covered from 0 for 80 pixels, so reading starts 20 pixels into it.
    const int sx = from.x + (covered.x - place.x);
    const int sy = from.y + (covered.y - place.y);
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) FailSdl("SDL_LockSurface");
    auto* rows = static_cast<std::uint8_t*>(target->pixels);
    // Target rows advance by the pitch in bytes, which may include padding; image rows are Width
    // pixels with none.
    for (int y = 0; y < covered.h; ++y) {
      std::memcpy(rows + static_cast<std::size_t>(covered.y + y) * static_cast<std::size_t>(target->pitch) +
                      static_cast<std::size_t>(covered.x) * sizeof(Pixel),
                  image.Pixels.data() + static_cast<std::size_t>(sy + y) * static_cast<std::size_t>(image.Width) + sx,
                  static_cast<std::size_t>(covered.w) * sizeof(Pixel));
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    return covered;
  }
  // The surface borrows the canvas's pixels and only reads them, hence the const_cast; freeing it
  // leaves them with the canvas.
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<Pixel*>(image.Pixels.data()), image.Width,
                                                           image.Height, 32, image.Width * 4,
                                                           SDL_PIXELFORMAT_RGB888);
  if (source == nullptr) FailSdl("SDL_CreateRGBSurfaceWithFormatFrom");
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  const int result = SDL_BlitSurface(source, &from, target, &place);  // clips place to the window
  SDL_FreeSurface(source);
  if (result != 0) FailSdl("SDL_BlitSurface");
  return place;
}

void SdlPlatform::State::RepaintAll() {
  if (window == nullptr) return;
  SDL_Surface* target = WindowSurface();
  SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  // lastCanvas is not owned, so the canvas must stay alive as long as repaints can reach it.
  if (lastCanvas != nullptr) BlitCanvas(target, *lastCanvas, lastCanvas->Whole());
  SDL_UpdateWindowSurface(window);
  // From here the next present of the same canvas at the same place may copy changes alone.
  shownTarget = target;
  if (lastCanvas != nullptr) shownPlace = lastCanvas->Placed();
}

void SdlPlatform::CreateShowWindow(InputSink& sink) {
  state_->StartVideo();
  // An existing window is kept with its measured layout; only the sink and the close request are
  // renewed.
  if (state_->window == nullptr) {
    const x11::MonitorLayout desktop = state_->Desktop();
    const SDL_Rect bounds{desktop.all.x, desktop.all.y, desktop.all.width, desktop.all.height};
    state_->primarySize = ScreenSize{desktop.primary.width, desktop.primary.height};
    // Desktop coordinates can be negative. With a second monitor starting at x -1280 and the
    // primary at 0, the primary's corner lies at window x 1280.
    state_->primaryOrigin = SDL_Point{desktop.primary.x - bounds.x, desktop.primary.y - bounds.y};
    const Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
    state_->window = SDL_CreateWindow("slidesaver", bounds.x, bounds.y, bounds.w, bounds.h, flags);
    if (state_->window == nullptr) FailSdl("SDL_CreateWindow");
    SDL_Surface* target = state_->WindowSurface();
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo requires the caller's version to be filled in first.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(state_->window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
      state_->x11 = info.info.x11.display;
      x11::WatchKeyEvents(state_->x11);
    }
  }
  state_->sink = &sink;
  state_->closeRequested = false;
}

void SdlPlatform::DestroyShowWindow() {
  state_->WriteFrameLog();
  // Has to run while the connection pointer, borrowed from SDL, is still set. Clearing the
  // pointers below makes repeated calls harmless.
  if (state_->x11 != nullptr) x11::StopWatchingKeyEvents(state_->x11);
  if (state_->window != nullptr) SDL_DestroyWindow(state_->window);
  state_->window = nullptr;
  state_->x11 = nullptr;
  state_->sink = nullptr;
  state_->shown = false;
  state_->lastCanvas = nullptr;
  state_->shownTarget = nullptr;
}

ScreenSize SdlPlatform::GetScreenSize() {
  state_->StartVideo();
  // While a window exists its remembered size is used, so the answer keeps matching primaryOrigin
  // even if the monitors change.
  if (state_->window != nullptr) return state_->primarySize;
  const x11::ScreenRect primary = state_->Desktop().primary;
  return ScreenSize{primary.width, primary.height};
}

void SdlPlatform::PlaceCanvas(int, int, int, int) {
  // The canvas carries its own place; every make-visible copies it there.
}

void SdlPlatform::ShowWindow() {
  if (state_->window == nullptr) throw ShowFailure("The show window does not exist.", "SDL");
  SDL_ShowWindow(state_->window);
  state_->shown = true;
  // Follows SDL_ShowWindow because a hidden window has nothing on the screen to update.
  state_->RepaintAll();
  SDL_RaiseWindow(state_->window);
  SDL_SetWindowInputFocus(state_->window);
}

void SdlPlatform::RedrawWindow() {
  state_->RepaintAll();
}

void SdlPlatform::SetWindowTopMost() {
  if (state_->window == nullptr) return;
  SDL_SetWindowAlwaysOnTop(state_->window, SDL_TRUE);
  SDL_RaiseWindow(state_->window);
}

void SdlPlatform::PresentCanvas(Surface& canvas) {
  if (state_->window == nullptr) throw ShowFailure("The show window does not exist.", "SDL");
  // Taken before the choice below, so both paths consume the changes; a full repaint covers them
  // anyway.
  const SurfaceRect changes = canvas.TakeChanges();
  SDL_Surface* target = state_->WindowSurface();
  if (state_->lastCanvas != &canvas || state_->shownTarget != target || state_->shownPlace != canvas.Placed()) {
    // Another canvas, place or window surface: the whole window again.
    state_->lastCanvas = &canvas;
    state_->RepaintAll();
  } else {
    const SDL_Rect covered = state_->BlitCanvas(target, canvas, changes);
    // An unchanged canvas, or changes wholly off the window, give an empty rectangle and nothing
    // is pushed out.
    if (covered.w > 0 && covered.h > 0 && SDL_UpdateWindowSurfaceRects(state_->window, &covered, 1) != 0) {
      FailSdl("SDL_UpdateWindowSurfaceRects");
    }
  }
  // Stamped after the push, so the time includes the copying.
  if (state_->frameLog != nullptr) state_->presentTimes.push_back(State::Microseconds());
}

}  // namespace slidesaver::sdl
