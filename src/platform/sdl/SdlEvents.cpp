// The own window's yield: its events, the input to the show, the stop requests.
#include <SDL.h>

#include <algorithm>

#include "platform/posix/StopSignals.h"
#include "platform/sdl/SdlPlatformState.h"
#include "platform/x11/X11Connection.h"

namespace slidesaver::sdl {

void SdlPlatform::State::PumpAndHandle() {
  SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Handle(event);
  if (x11::TakeKeyEvent() && sink != nullptr) sink->KeyDown();
}

// SDL's pump costs a dozen socket reads and more; this costs one read and one
// poll. Everything SDL's pump turns into events comes over the X connection,
// so a quiet connection leaves nothing to pump; a stop signal cuts the wait
// short through the wake pipe.
bool SdlPlatform::State::QuietFor(std::uint32_t waitMs) {
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return false;
  const bool quiet = x11::ConnectionQuietFor(x11, waitMs, posix::WakeFd());
  posix::DrainWake();
  return quiet;
}

Point SdlPlatform::State::ScreenPoint(int x, int y) const {
  int left = 0;
  int top = 0;
  if (window != nullptr) SDL_GetWindowPosition(window, &left, &top);
  return Point{left + x, top + y};
}

void SdlPlatform::State::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
      if (sink != nullptr) sink->KeyDown();
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (sink != nullptr) sink->MouseDown(ScreenPoint(event.button.x, event.button.y));
      break;
    case SDL_MOUSEMOTION:
      if (sink != nullptr) sink->MouseMove(ScreenPoint(event.motion.x, event.motion.y));
      break;
    case SDL_QUIT:
      closeRequested = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: closeRequested = true; break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: RepaintAll(); break;
        default: break;
      }
      break;
    default:
      break;
  }
}

void SdlPlatform::DoEvents(std::uint32_t idleWaitLimit) {
  const std::uint32_t waitMs = std::max<std::uint32_t>(1, idleWaitLimit);
  state_->StartVideo();
  if (state_->x11 != nullptr) {
    // Everything pending is handled at once; otherwise the X connection is
    // waited on until the caller's deadline at most, and SDL pumps only when
    // something came.
    if (!state_->QuietFor(waitMs)) state_->PumpAndHandle();
  } else {
    // SDL_WaitEventTimeout pumps and returns at once when something is
    // pending; otherwise it waits for the next event, until the deadline at
    // most. What that pump queued is then taken without pumping again.
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(std::min<std::uint32_t>(waitMs, 1000))) != 0) {
      do {
        state_->Handle(event);
      } while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0);
    }
  }
  if ((posix::StopSignalled() || state_->closeRequested) && state_->sink != nullptr) state_->sink->StopRequested();
}

Point SdlPlatform::GetCursorPos() {
  state_->StartVideo();
  // From the X server itself: SDL's global mouse state follows only a
  // pointing device's own motion, not a pointer put elsewhere (a warp, an
  // absolute pointer of a virtual machine, VNC, a tablet).
  if (state_->x11 != nullptr) return x11::QueryPointer(state_->x11);
  int x = 0;
  int y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  return Point{x, y};
}

}  // namespace slidesaver::sdl
