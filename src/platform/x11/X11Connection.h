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

}  // namespace slidesaver::x11
