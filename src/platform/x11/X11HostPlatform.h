// The Linux player in a window that a screen saver host gives it
// (xscreensaver, MATE, xsecurelock, a settings' preview pane).
//
// Implemented features:
//  [X] Window: Xlib (X11HostWindow), the host's window adopted as it is:
//      nothing created, mapped, raised, focused or grabbed; only exposure and
//      structure events selected (the host keeps the button presses, which X
//      gives one client); no top-most. A window that cannot be drawn in (none
//      of that id, InputOnly, no TrueColor visual) is refused when the show
//      window is made, and the platform says why in one line on stderr
//  [X] Presentation: Xlib, XPutImage of the canvas centred in the window's
//      current size (HostWindowLayout), black around it, each frame only the
//      part the canvas changed; exposures repaint, a resize on either side
//      lays out again, the window's destruction ends the show
//  [X] Yield: Xlib, every pending event, otherwise a poll on the connection
//      and on the stop signals' wake pipe until the caller's deadline at most
//  [X] Input and cursor: none (the host owns them and ends the player with a
//      signal); the cursor's display count is kept, its place is (0, 0)
//  [X] Signals: POSIX (PosixPlatform), SIGTERM, SIGINT, SIGHUP and SIGUSR1
//      (xsecurelock's reset) end the show
//  [X] Clock: POSIX, the monotonic clock in milliseconds (32-bit, wraps)
//  [X] Message boxes: none (the host keeps any window of ours hidden and
//      lets no click through): their texts on stderr, which the hosts log
//  [X] Pictures: the Linux decoders (platform/decode), as in the own window
//  [X] Music: SDL2_mixer with FluidSynth (SdlMediaCommands), one tune per
//      host: the window on the primary RandR monitor (X11Monitors) plays it,
//      the others and a preview pane are silent (every command answers an
//      error, as without a media device)
//  [X] Frame log: SLIDESAVER_FRAME_LOG, the time of every make-visible (a
//      line of microseconds, monotonic), as the own window writes it, for the
//      benchmarks
//  [X] Files, temporary path, memory: POSIX (PosixPlatform); the music in the
//      player's own media folder, as players start and end side by side here
//  [ ] Single instance: none; one player runs per monitor, and a new one
//      starts while the old one ends
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/PosixPlatform.h"
#include "platform/x11/HostWindowRequest.h"

namespace slidesaver::music {
class SdlMediaCommands;
}

namespace slidesaver::x11 {

class X11HostWindow;

class X11HostPlatform : public posix::PosixPlatform {
 public:
  // argumentText: what Main dispatches on ("/S"); request: the host's window.
  X11HostPlatform(std::string argumentText, HostWindowRequest request);
  ~X11HostPlatform() override;

  bool AcquireSingleInstance() override;
  std::string MusicDirectory(const std::string& mediaDir) override;
  void ShowMessageBox(std::string_view text, std::string_view caption, MessageIcon icon) override;

  PictureRef LoadPicture(const std::string& path) override;
  std::uint64_t PictureDecodingWorkBytes(const PictureHeader& header) override;
  std::uint64_t KeptPictureBytes(std::uint64_t largestPicture) override;

  void CreateShowWindow(InputSink& sink) override;
  void DestroyShowWindow() override;
  ScreenSize GetScreenSize() override;
  void PlaceCanvas(int left, int top, int width, int height) override;
  void ShowWindow() override;
  void RedrawWindow() override;
  void SetWindowTopMost() override;
  void PresentCanvas(Surface& canvas) override;
  void DoEvents(std::uint32_t idleWaitLimit) override;

  int ShowCursor(bool show) override;
  Point GetCursorPos() override;
  std::uint32_t GetTickCount() override;

  std::uint32_t SendMediaCommand(const char* command, char* reply, std::uint32_t replyLength) override;

 private:
  std::unique_ptr<X11HostWindow> window_;
  InputSink* sink_ = nullptr;
  int cursorCount_ = 0;
  std::unique_ptr<music::SdlMediaCommands> media_;
  // SLIDESAVER_FRAME_LOG: the file that gets the make-visibles' times when
  // the window goes.
  const char* frameLog_ = std::getenv("SLIDESAVER_FRAME_LOG");
  std::vector<std::uint64_t> presentTimes_;
};

}  // namespace slidesaver::x11
