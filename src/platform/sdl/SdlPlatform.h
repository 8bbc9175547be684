// The Linux platform: the screen saver's window, input, presentation, cursor,
// clock and message boxes through SDL2 (and Xlib beside it on X11); files,
// paths and the instance lock through POSIX.
//
// Implemented features:
//  [X] Window: SDL2, one borderless window over every monitor (the bounds
//      of them all), hidden until shown, asked to stay on top at creation
//      and again by SetWindowTopMost (SDL_SetWindowAlwaysOnTop and a raise),
//      given the keyboard focus when shown; black around the canvas; no
//      show on SDL's drivers that display nothing (offscreen, dummy)
//  [X] Presentation: SDL2 window surface (XShm under X11); each make-visible
//      copies only the part of the canvas that changed since the last one to
//      its place and updates only that rectangle (SDL_UpdateWindowSurfaceRects);
//      another canvas or place, and exposures, repaint the whole window
//  [X] Yield: SDL2 and Xlib, every pending event, otherwise a wait until the
//      caller's deadline: on X11 one poll on the X connection and on a wake
//      pipe of the stop signals, SDL pumping only when something came; on
//      other SDL drivers SDL_WaitEventTimeout, a second at most. Only the
//      video subsystem is initialised, so nothing polls
//  [X] Input: SDL2, SDL_KEYDOWN, SDL_MOUSEBUTTONDOWN and SDL_MOUSEMOTION to
//      the input sink in screen pixels; SDL_QUIT and the window's close as a
//      stop request that stays raised
//  [X] Signals: POSIX, SIGTERM, SIGINT and SIGHUP raise a flag and wake the
//      yield; start-up sees it between media files and between decodes
//      (StopPending), and every yield from then on hands the sink a stop
//      request, so the show ends normally. An open message box is closed by
//      them
//  [X] Cursor: SDL2, a display count (hidden while negative); the position
//      from the X server (XQueryPointer), so a warped pointer counts as moved;
//      on other SDL drivers SDL_GetGlobalMouseState
//  [X] Clock: SDL2, SDL_GetTicks (32-bit, wraps)
//  [X] Message boxes: SDL2, SDL_ShowSimpleMessageBox (information, warning),
//      UTF-8 texts; a UTF-8 character type is made sure of for the X fontset.
//      SDL's box process dies with the player (PR_SET_PDEATHSIG)
//  [X] Pictures: SDL2_image (SdlPictureDecoder), JPEG (CMYK and YCCK ones to
//      RGB), PNG, GIF and BMP with their transparency, the header checked
//      before decoding, on several threads at once; the memory available now
//      from /proc/meminfo; decoding ahead at nice 10 (setpriority per
//      thread); freed memory returned with malloc_trim
//  [X] Frame log: SLIDESAVER_FRAME_LOG, the time of every make-visible (in
//      its own window and in a host's alike), for the benchmarks
//  [X] Media commands: SDL2_mixer with FluidSynth (SdlMediaCommands); when
//      the tune cannot be opened (no device, no sound font) every later
//      command answers an error and the show runs silent
//  [X] Temporary path: POSIX, the user's lasting private directory
//      ($XDG_RUNTIME_DIR/slidesaver, else ~/.cache/slidesaver), else a fresh
//      mkdtemp directory for the run, removed with what is in it at the end;
//      the cache directory on disk for media the first one lacks room for;
//      free space from statvfs. The pictures in a media folder of the
//      process's own inside either (ProcessMediaFolder), the music beside it
//      in the lasting one; in a host's window the music in that folder too.
//      Each such folder and a fresh one are held by an flock for the run; a
//      start sweeps the user's free ones. The stop handlers stay until they
//      are removed
//  [X] Program path: POSIX, /proc/self/exe split into directory and name
//  [X] Argument text: argv[1..] joined by single spaces
//  [X] Files: POSIX (open, pread, lstat, unlink, O_EXCL | O_NOFOLLOW writes)
//  [X] Single instance: POSIX, an flock in the lasting private directory
//      keyed by the program file's path, held for the life of the platform
//      object
//  [X] Monitors: RandR (X11Monitors), the window covers every monitor and the
//      canvas is centred on the primary one
//  [X] A screen saver host's window instead of its own (SdlHostWindow): no
//      window, input, cursor or top-most of its own; SIGUSR1 also stops;
//      no single-instance rule, a media folder per process instead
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
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/sdl/SdlHostWindow.h"

namespace slidesaver::sdl {

class SdlPlatform : public Platform {
 public:
  // Keeps the argument text; installs the stop-signal handlers. SDL's video
  // subsystem starts at the first service that needs it.
  SdlPlatform(int argc, char** argv);
  // The way of running apps/slidesaver chose: the argument text Main sees,
  // and the screen saver host's window to draw into, if any (then SIGUSR1
  // stops the show too, and the player keeps a media folder of its own).
  SdlPlatform(std::string argumentText, std::optional<HostWindowRequest> host);
  ~SdlPlatform() override;
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  // --- The process ---
  std::string ArgumentText() override;
  std::string ProgramDirectory() override;
  std::string ProgramFileName() override;
  char PathSeparator() const override { return '/'; }
  bool AcquireSingleInstance() override;
  std::string TemporaryPath() override;
  std::string DiskTemporaryPath() override;
  std::string MusicDirectory(const std::string& mediaDir) override;
  std::optional<std::uint64_t> FreeSpace(const std::string& dir) override;
  bool StopPending() override;
  void ShowMessageBox(std::string_view text, std::string_view caption, MessageIcon icon) override;

  // --- Files ---
  std::unique_ptr<ReadableFile> OpenForReading(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  bool WriteNewFileFrom(const std::string& path, std::uint64_t length, const ChunkSource& source) override;

  // --- Pictures ---
  PictureRef LoadPicture(const std::string& path) override;
  std::uint64_t PictureDecodingWorkBytes(const PictureHeader& header) override;
  std::uint64_t KeptPictureBytes(std::uint64_t largestPicture) override;
  std::uint64_t AvailableMemory() override;
  void LowerThreadPriority() override;
  void ReturnFreedMemory() override;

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

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace slidesaver::sdl
