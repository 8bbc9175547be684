/*
 * Reduces the monitors of the default screen to a primary rectangle and a bounding one. Both start
 * as the whole screen, and the early returns leave that answer standing.
 */
#include "platform/x11/X11Monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace slidesaver::x11 {

MonitorLayout ReadMonitorLayout(Display* display) {
  const int screen = DefaultScreen(display);
  const ScreenRect whole{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
  MonitorLayout layout{whole, whole};
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  // Monitor lists need RandR 1.5, so a server at 1.4 keeps the whole screen.
  if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
      (major == 1 && minor < 5)) {
    return layout;
  }
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display, RootWindow(display, screen), True, &count);
  if (monitors == nullptr) return layout;
  if (count > 0) {
    int left = monitors[0].x;
    int top = monitors[0].y;
    int right = left + monitors[0].width;
    int bottom = top + monitors[0].height;
    layout.primary = ScreenRect{monitors[0].x, monitors[0].y, monitors[0].width, monitors[0].height};
    for (int i = 0; i < count; ++i) {
      const XRRMonitorInfo& m = monitors[i];
      left = std::min(left, m.x);
      top = std::min(top, m.y);
      right = std::max(right, m.x + m.width);
      bottom = std::max(bottom, m.y + m.height);
      if (m.primary) layout.primary = ScreenRect{m.x, m.y, m.width, m.height};
    }
    // Edges are merged, not widths: two 1920-wide monitors at x = 0 and x = 1920 give left 0 and
    // right 3840, so a width of 3840.
    layout.all = ScreenRect{left, top, right - left, bottom - top};
  }
  XRRFreeMonitors(monitors);
  return layout;
}

bool ReadMonitorLayout(MonitorLayout& layout) {
  Display* display = XOpenDisplay(nullptr);
  // On failure the caller's layout keeps its former values.
  if (display == nullptr) return false;
  layout = ReadMonitorLayout(display);
  XCloseDisplay(display);
  return true;
}

}  // namespace slidesaver::x11
