// The window of a screen saver host to show in, as the arguments and the
// environment name it (apps/slidesaver's WayOfRunning).
#pragma once

namespace slidesaver::x11 {

struct HostWindowRequest {
  unsigned long window = 0;  // an X window id; 0: the root window
  bool preview = false;      // a settings' preview pane (--window-id)
};

}  // namespace slidesaver::x11
