// The window that a screen saver host gives the player, drawn in through
// Xlib: opened as it is, the canvas put where HostWindowLayout says, its
// events handled. X11HostPlatform is the platform around it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Platform.h"
#include "platform/x11/HostWindowLayout.h"
#include "platform/x11/HostWindowRequest.h"

namespace slidesaver::x11 {

class X11HostWindow {
 public:
  explicit X11HostWindow(HostWindowRequest request);
  ~X11HostWindow();
  X11HostWindow(const X11HostWindow&) = delete;
  X11HostWindow& operator=(const X11HostWindow&) = delete;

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

}  // namespace slidesaver::x11
