// The show in a window that a screen saver host gives the Linux player
// (xscreensaver, MATE, xsecurelock, a settings' preview pane).
//
// Implemented features:
//  [X] Window: Xlib, the host's window adopted as it is: nothing created,
//      mapped, raised, focused or grabbed; only exposure and structure events
//      selected (the host keeps the button presses, which X gives one client)
//  [X] Presentation: Xlib, XPutImage of the canvas centred in the window's
//      current size, black around it, each frame only the part the canvas
//      changed; exposures repaint, a resize lays out again, the window's
//      destruction ends the show; a window that cannot be drawn in (none of
//      that id, InputOnly, no TrueColor visual) is refused at Open, and the
//      platform says why in one line on stderr
//  [X] Yield: Xlib, every pending event, otherwise a poll on the connection
//      until the caller's deadline at most
//  [X] Input: none (the host owns it and ends the player with a signal)
//  [X] Music: one tune per host: the window on the primary monitor plays it,
//      the others and a preview pane are silent
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Platform.h"

namespace slidesaver::sdl {

// The window to draw into, as the arguments and the environment name it.
struct HostWindowRequest {
  unsigned long window = 0;  // an X window id; 0: the root window
  bool preview = false;      // a settings' preview pane (--window-id)
};

class SdlHostWindow {
 public:
  explicit SdlHostWindow(HostWindowRequest request);
  ~SdlHostWindow();
  SdlHostWindow(const SdlHostWindow&) = delete;
  SdlHostWindow& operator=(const SdlHostWindow&) = delete;

  // Connects to the X server and starts listening to the window; throws
  // ShowFailure when there is no display, no such window, or one that
  // cannot be drawn in (InputOnly, no TrueColor visual).
  void Open();
  void Close();

  ScreenSize Size();
  void Present(Surface& canvas);
  void RepaintAll();
  // Handles every pending event; when none is pending, waits for one,
  // waitMs at most, or until wakeFd (if not -1) becomes readable.
  void DoEvents(std::uint32_t waitMs, int wakeFd);
  // The host destroyed the window (or the connection broke).
  bool Gone() const;
  // Whether this process plays the show's music; decided at the first ask.
  bool PlaysMusic();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace slidesaver::sdl
