// The Linux player in its own window: SDL2 for the window, input,
// presentation, cursor, clock and message boxes (with a few questions to the
// X server beside it on X11, platform/x11); POSIX for the rest (PosixPlatform).
//
// Implemented features:
//  [X] Window: SDL2 (SdlWindow.cpp), one borderless window over every monitor
//      (the bounds of them all, RandR's through X11Monitors), hidden until
//      shown, asked to stay on top at creation and again by SetWindowTopMost
//      (SDL_SetWindowAlwaysOnTop and a raise), given the keyboard focus when
//      shown; black around the canvas, which is laid out on the primary
//      monitor; no show on SDL's drivers that display nothing (offscreen, dummy)
//  [X] Presentation: SDL2 window surface (XShm under X11); each make-visible
//      copies only the part of the canvas that changed since the last one to
//      its place and updates only that rectangle (SDL_UpdateWindowSurfaceRects);
//      another canvas or place, and exposures, repaint the whole window
//  [X] Yield: SDL2 and Xlib (SdlEvents.cpp), every pending event, otherwise a
//      wait until the caller's deadline: on X11 one poll on the X connection
//      and on the stop signals' wake pipe, SDL pumping only when something
//      came; on other SDL drivers SDL_WaitEventTimeout, a second at most. Only
//      the video subsystem is initialised, so nothing polls
//  [X] Input: SDL2, SDL_KEYDOWN, SDL_MOUSEBUTTONDOWN and SDL_MOUSEMOTION to
//      the input sink in screen pixels; SDL_QUIT and the window's close as a
//      stop request that stays raised
//  [X] Signals: POSIX (PosixPlatform, StopSignals), SIGTERM, SIGINT and SIGHUP
//      raise a flag and wake the yield; start-up sees it between media files
//      and between decodes (StopPending), and every yield from then on hands
//      the sink a stop request, so the show ends normally. An open message
//      box is closed by them
//  [X] Cursor: SDL2, a display count (hidden while negative); the position
//      from the X server (x11::QueryPointer), so a warped pointer counts as
//      moved; on other SDL drivers SDL_GetGlobalMouseState
//  [X] Clock: SDL2, SDL_GetTicks (32-bit, wraps)
//  [X] Message boxes: SDL2 (SdlMessageBox.cpp), SDL_ShowSimpleMessageBox
//      (information, warning), UTF-8 texts; a UTF-8 character type is made
//      sure of for the X fontset. SDL's box process dies with the player
//      (StopEndsChild)
//  [X] Pictures: the Linux decoders (platform/decode), JPEG (CMYK and YCCK
//      ones to RGB), PNG, GIF and BMP with their transparency, the header
//      checked before decoding, on several threads at once; the memory
//      available now from /proc/meminfo; decoding ahead at nice 10
//      (setpriority per thread); freed memory returned with malloc_trim
//  [X] Frame log: SLIDESAVER_FRAME_LOG, the time of every make-visible and
//      every decode, for the benchmarks
//  [X] Media commands: SDL2_mixer with FluidSynth (SdlMediaCommands); when
//      the tune cannot be opened (no device, no sound font) every later
//      command answers an error and the show runs silent
//  [X] Temporary path, files, program path: POSIX (PosixPlatform); the music
//      beside the media folder, in the lasting private directory, for the
//      next start
//  [X] Single instance: POSIX, an flock in the lasting private directory
//      keyed by the program file's path, held for the life of the platform
//      object
//  [ ] A screen saver host's window: that is x11::X11HostPlatform
//  [ ] Wayland natively: SDL's Wayland driver is taken as it is (the cursor
//      position as SDL knows it, stay-on-top as the compositor allows); the
//      stop signals reach its yield within a second
//  [ ] Grabs: no keyboard or pointer grab; keys reach the show while its
//      window holds the keyboard focus
//  [ ] Display scaling: one window pixel is one screen pixel
//  [ ] Removing the pictures after SIGKILL: nothing runs then (a media
//      folder left so is swept by the next start)
//  [ ] Single instance without a lasting private directory: no lock is taken
#pragma once

#include <memory>
#include <string>

#include "platform/posix/PosixPlatform.h"

namespace slidesaver::sdl {

class SdlPlatform : public posix::PosixPlatform {
 public:
  // Keeps the argument text (argv[1..] joined by single spaces); installs
  // the stop-signal handlers. SDL's video subsystem starts at the first
  // service that needs it.
  SdlPlatform(int argc, char** argv);
  // The argument text as apps/slidesaver's way of running gives it.
  explicit SdlPlatform(std::string argumentText);
  ~SdlPlatform() override;

  // --- The process ---
  bool AcquireSingleInstance() override;
  std::string MusicDirectory(const std::string& mediaDir) override;
  bool StopPending() override;
  void ShowMessageBox(std::string_view text, std::string_view caption, MessageIcon icon) override;

  // --- Pictures ---
  PictureRef LoadPicture(const std::string& path) override;
  std::uint64_t PictureDecodingWorkBytes(const PictureHeader& header) override;
  std::uint64_t KeptPictureBytes(std::uint64_t largestPicture) override;

  // --- The show window ---
  void CreateShowWindow(InputSink& sink) override;
  void DestroyShowWindow() override;
  ScreenSize GetScreenSize() override;
  void PlaceCanvas(int left, int top, int width, int height) override;
  void ShowWindow() override;
  void RedrawWindow() override;
  void SetWindowTopMost() override;
  void PresentCanvas(Surface& canvas) override;
  void DoEvents(std::uint32_t idleWaitLimit) override;

  // --- Cursor and clock ---
  int ShowCursor(bool show) override;
  Point GetCursorPos() override;
  std::uint32_t GetTickCount() override;

  // --- Media control ---
  std::uint32_t SendMediaCommand(const char* command, char* reply, std::uint32_t replyLength) override;

  struct State;  // SdlPlatformState.h

 private:
  std::unique_ptr<State> state_;
};

}  // namespace slidesaver::sdl
