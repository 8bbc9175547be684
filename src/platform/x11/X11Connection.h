// What the own window's backend (platform/sdl) asks of its X connection
// directly, beside SDL: the pointer's place and a wait on the connection.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

struct _XDisplay;

namespace slidesaver::x11 {

// The pointer's place on the root window, from the X server itself (XQueryPointer).
Point QueryPointer(_XDisplay* display);

// Flushes the requests; true when nothing is queued (by Xlib or xcb) and
// nothing comes on the connection within waitMs, nor on wakeFd (if not -1).
bool ConnectionQuietFor(_XDisplay* display, std::uint32_t waitMs, int wakeFd);

// Every key event that comes over the connection, a press or a release, as
// Xlib reads it: SDL passes a release on only for a key it saw pressed (and
// Xlib's input method may swallow one first), but Xwayland delivers some
// first keys to a new window as a release alone. Watched from Watch to Stop;
// TakeKeyEvent says whether one came since it was last asked.
void WatchKeyEvents(_XDisplay* display);
void StopWatchingKeyEvents(_XDisplay* display);
bool TakeKeyEvent();

}  // namespace slidesaver::x11
