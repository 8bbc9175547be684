// The own-window platform's state, shared by its files: SdlWindow.cpp (the
// window and presentation), SdlEvents.cpp (the yield and input),
// SdlMessageBox.cpp and SdlPlatform.cpp (the rest).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Surface.h"
#include "platform/posix/PosixServices.h"
#include "platform/music/SdlMediaCommands.h"
#include "platform/sdl/SdlPlatform.h"
#include "platform/x11/X11Monitors.h"

struct _XDisplay;

namespace slidesaver::sdl {

// Throws ShowFailure with SDL's error text after what.
[[noreturn]] void FailSdl(const char* what);

struct SdlPlatform::State {
  std::unique_ptr<posix::InstanceLock> instanceLock;

  bool videoUp = false;
  SDL_Window* window = nullptr;
  InputSink* sink = nullptr;
  bool shown = false;
  bool closeRequested = false;  // SDL_QUIT or the window's close: stays raised
  const Surface* lastCanvas = nullptr;  // the canvas of the last make-visible
  // What the window shows of lastCanvas: the window surface it was copied to
  // and its place and size there. While they stay the same, a make-visible
  // copies and pushes out only the canvas's changes.
  SDL_Surface* shownTarget = nullptr;
  SurfaceRect shownPlace;
  int cursorCount = 0;
  _XDisplay* x11 = nullptr;  // the window's X connection when SDL runs on X11
  // Several monitors: the window covers them all, the canvas is laid out on
  // the primary one (its size is the screen size) and moved by its place.
  ScreenSize primarySize;
  SDL_Point primaryOrigin{0, 0};  // the primary monitor's corner in the window

  // SLIDESAVER_FRAME_LOG names a file that gets, when the window goes, the
  // time of every make-visible (a line of microseconds, monotonic) and the
  // start and end of every picture decode ("decode START END"), for the
  // benchmarks.
  const char* frameLog = std::getenv("SLIDESAVER_FRAME_LOG");
  std::vector<std::uint64_t> presentTimes;
  std::mutex decodeTimesMutex;  // pictures are decoded on several threads
  std::vector<std::pair<std::uint64_t, std::uint64_t>> decodeTimes;

  std::unique_ptr<music::SdlMediaCommands> media;

  static std::uint64_t Microseconds();
  void WriteFrameLog();

  // SdlWindow.cpp
  void StartVideo();
  void ApplyCursor();
  // Every monitor and the primary one, in screen pixels: from RandR on X11,
  // else SDL's first display alone.
  x11::MonitorLayout Desktop();
  SDL_Surface* WindowSurface();
  // Copies part of the canvas's image (in canvas pixels) to its place on the
  // window surface; returns the part of the window it covers (empty when it
  // lies off the window).
  SDL_Rect BlitCanvas(SDL_Surface* target, const Surface& canvas, const SurfaceRect& part);
  // The whole window again: black, the last canvas at its place, all pushed out.
  void RepaintAll();

  // SdlEvents.cpp
  // Pumps SDL's events and handles everything that is then queued.
  void PumpAndHandle();
  // On X11: true when nothing is pending anywhere (SDL's queue, Xlib's and
  // xcb's queues, the socket) and nothing came on the X connection within
  // waitMs.
  bool QuietFor(std::uint32_t waitMs);
  Point ScreenPoint(int x, int y) const;
  void Handle(const SDL_Event& event);
};

}  // namespace slidesaver::sdl
