#include "platform/x11/X11Connection.h"

#include <X11/Xlib.h>
#include <X11/Xlibint.h>  // XESetWireToEvent
#undef min                 // Xlibint.h's macros
#undef max
#include <poll.h>

#include <algorithm>
#include <limits>

namespace slidesaver::x11 {

namespace {

// Xlib converts each event as it reads it, whoever takes it from the queue
// after; the converters of the two key events note that one came.
using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
WireToEvent keyPressToEvent = nullptr;
WireToEvent keyReleaseToEvent = nullptr;
bool keyEventCame = false;  // set while reading events, on the show's thread

Bool NoteKeyPress(Display* display, XEvent* event, xEvent* wire) {
  keyEventCame = true;
  return keyPressToEvent(display, event, wire);
}

Bool NoteKeyRelease(Display* display, XEvent* event, xEvent* wire) {
  keyEventCame = true;
  return keyReleaseToEvent(display, event, wire);
}

}  // namespace

void WatchKeyEvents(Display* display) {
  keyEventCame = false;
  keyPressToEvent = XESetWireToEvent(display, KeyPress, &NoteKeyPress);
  keyReleaseToEvent = XESetWireToEvent(display, KeyRelease, &NoteKeyRelease);
}

void StopWatchingKeyEvents(Display* display) {
  XESetWireToEvent(display, KeyPress, keyPressToEvent);
  XESetWireToEvent(display, KeyRelease, keyReleaseToEvent);
  keyEventCame = false;
}

bool TakeKeyEvent() {
  const bool came = keyEventCame;
  keyEventCame = false;
  return came;
}

Point QueryPointer(Display* display) {
  Window root = 0;
  Window child = 0;
  int rootX = 0;
  int rootY = 0;
  int windowX = 0;
  int windowY = 0;
  unsigned int buttons = 0;
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &buttons);
  return Point{rootX, rootY};
}

bool ConnectionQuietFor(Display* display, std::uint32_t waitMs, int wakeFd) {
  XFlush(display);
  if (XEventsQueued(display, QueuedAfterReading) > 0) return false;
  pollfd watched[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
  const int timeout = static_cast<int>(std::min<std::uint32_t>(waitMs, std::numeric_limits<int>::max()));
  const int ready = ::poll(watched, wakeFd >= 0 ? 2 : 1, timeout);
  return ready <= 0 || watched[0].revents == 0;  // a hang-up too is for the caller's pump to find
}

}  // namespace slidesaver::x11
