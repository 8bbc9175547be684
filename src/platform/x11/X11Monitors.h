// The monitors of an X screen, as RandR lists them (1.5 monitors, which
// Xinerama layouts and `xrandr --setmonitor` give too).
#pragma once

struct _XDisplay;

namespace slidesaver::x11 {

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

struct MonitorLayout {
  ScreenRect all;      // the smallest rectangle that covers every monitor
  ScreenRect primary;  // the primary monitor, else the first listed
};

// The layout of the default screen; the whole screen as one monitor when
// RandR lists none.
MonitorLayout ReadMonitorLayout(_XDisplay* display);

// The same through a connection of its own to $DISPLAY; false without X.
bool ReadMonitorLayout(MonitorLayout& layout);

}  // namespace slidesaver::x11
