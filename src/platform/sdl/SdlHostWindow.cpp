/*
 * Draws a canvas, centred on black, into a window that belongs to another process, over an Xlib
 * connection of its own. Open checks the window and records its visual, depth and size. After that
 * Present puts either the changed part or the whole canvas, and DoEvents follows resizes,
 * exposures and the window's destruction. Size, Present, RepaintAll and DoEvents throw ShowFailure
 * while no connection is open. The error handler, the event handling and the drawing share two
 * process-wide variables, so one host window can be watched at a time.
 */
#include "platform/sdl/SdlHostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Centring.h"
#include "platform/ShowFailure.h"
#include "platform/Surface.h"
#include "platform/sdl/X11Monitors.h"

namespace slidesaver::sdl {

namespace {

// Xlib reports a failed request to one process-wide handler; the default one
// ends the process. Requests on the host's window fail once the host has
// destroyed it, which ends the show the normal way instead.
Window watchedWindow = 0;
// Raised by the error handler or by a DestroyNotify and lowered only by Open, so Gone() keeps its
// answer after Close.
volatile bool watchedWindowGone = false;

// Xlib calls this when it reads the error from the connection, which may be well after the failed
// request was made. That is why callers look at the flag and not at a request's result. Xlib
// ignores the returned value.
extern "C" int OnXError(Display*, XErrorEvent* error) {
  if (error->resourceid == watchedWindow &&
      (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch)) {
    watchedWindowGone = true;
  }
  return 0;
}

int ShiftOf(unsigned long mask) {
  int shift = 0;
  // A mask of 0xF800 gives 11. The test for zero keeps an empty mask from looping forever.
  while (mask != 0 && (mask & 1ul) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// One 8-bit channel scaled into the bits of mask.
unsigned long Channel(unsigned value, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = ShiftOf(mask);
  const unsigned long top = mask >> shift;
  // Adding 127 rounds to the nearest step. With mask 0x7E0 the shift is 5 and top is 63, so 200
  // becomes (12600 + 127) / 255 = 49, placed as 49 << 5; 255 becomes exactly 63.
  return ((static_cast<unsigned long>(value) * top + 127) / 255) << shift;
}

}  // namespace

struct SdlHostWindow::State {
  HostWindowRequest request;
  Display* display = nullptr;
  Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  int width = 0;
  int height = 0;
  // Not owned. A repaint from DoEvents reads it between presents, so the canvas last presented
  // must live until another one is presented or Close clears the pointer.
  const Surface* lastCanvas = nullptr;
  // The window's and lastCanvas's sizes when the whole canvas was last put:
  // while they stay, a present puts only the canvas's changes.
  int shownWidth = -1;
  int shownHeight = -1;
  int shownCanvasWidth = -1;
  int shownCanvasHeight = -1;
  int musicDecision = -1;  // -1 not yet asked, 0 silent, 1 plays

  void Check() {
    if (display == nullptr) throw ShowFailure("The host's window is not open.", "X11");
  }

  // Puts part of the canvas (in canvas pixels) at its place in the window.
  void PutCanvas(const SurfaceRect& part) {
    if (lastCanvas == nullptr || watchedWindowGone || part.Empty()) return;
    const Picture& image = lastCanvas->Image();
    if (image.Width <= 0 || image.Height <= 0) return;
    const int left = CentredStart(width, image.Width) + part.Left;
    const int top = CentredStart(height, image.Height) + part.Top;
    // The canvas's 0x00RRGGBB pixels are the usual 24-bit TrueColor layout
    // as they stand: the whole canvas is the image and the part is put from
    // it. Any other layout gets an image of the part, converted pixel by pixel.
    XImage* whole = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(image.Width), static_cast<unsigned>(image.Height), 32, 0);
    if (whole == nullptr) throw ShowFailure("XCreateImage failed.", "X11");
    // The image would read the canvas's rows with no gap between them, so a line must be exactly
    // four bytes per pixel, besides the byte order and the masks being right.
    if (whole->bits_per_pixel == 32 && whole->byte_order == LSBFirst && whole->bytes_per_line == image.Width * 4 &&
        visual->red_mask == 0xFF0000ul && visual->green_mask == 0xFF00ul && visual->blue_mask == 0xFFul) {
      whole->data = reinterpret_cast<char*>(const_cast<Pixel*>(image.Pixels.data()));
      XPutImage(display, window, gc, whole, part.Left, part.Top, left, top, static_cast<unsigned>(part.Width),
                static_cast<unsigned>(part.Height));
      // XDestroyImage frees the data along with the structure, so the borrowed pointer has to be
      // taken out first.
      whole->data = nullptr;  // the canvas's own pixels
      XDestroyImage(whole);
      return;
    }
    XDestroyImage(whole);
    XImage* converted = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                                     static_cast<unsigned>(part.Width), static_cast<unsigned>(part.Height), 32, 0);
    if (converted == nullptr) throw ShowFailure("XCreateImage failed.", "X11");
    // Allocated with malloc because XDestroyImage below frees it. The size comes from
    // bytes_per_line, as lines are padded to 32 bits: three pixels of 16 bits take 8 bytes, not 6.
    converted->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(converted->bytes_per_line) * part.Height));
    if (converted->data == nullptr) {
      XDestroyImage(converted);
      throw ShowFailure("Out of memory for the host window's image.", "X11");
    }
    for (int y = 0; y < part.Height; ++y) {
      for (int x = 0; x < part.Width; ++x) {
        const Pixel p = image.At(part.Left + x, part.Top + y);
        XPutPixel(converted, x, y,
                  Channel((p >> 16) & 0xFF, visual->red_mask) | Channel((p >> 8) & 0xFF, visual->green_mask) |
                      Channel(p & 0xFF, visual->blue_mask));
      }
    }
    XPutImage(display, window, gc, converted, 0, 0, left, top, static_cast<unsigned>(part.Width),
              static_cast<unsigned>(part.Height));
    XDestroyImage(converted);
  }

  void PutWholeCanvas() {
    if (lastCanvas == nullptr) return;
    PutCanvas(lastCanvas->Whole());
    // Recorded only after the put: if PutCanvas throws, the old sizes stay, and a Present that
    // found them different tries the whole canvas again.
    shownWidth = width;
    shownHeight = height;
    shownCanvasWidth = lastCanvas->Width();
    shownCanvasHeight = lastCanvas->Height();
  }

  // Black wherever the canvas is not.
  void FillAround() {
    // In a TrueColor visual, pixel value 0 has no bits in any channel, which is black.
    XSetForeground(display, gc, 0);
    if (lastCanvas == nullptr) {
      XFillRectangle(display, window, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
      return;
    }
    const int w = lastCanvas->Image().Width;
    const int h = lastCanvas->Image().Height;
    const int left = CentredStart(width, w);
    const int top = CentredStart(height, h);
    // The bands above, below, left and right of the canvas. For a 1000x800 window and an 800x600
    // canvas starting at 100,100 they are 1000x100 at the top, 1000x100 from y 700, and 100x600 at
    // x 0 and at x 900. A canvas larger than the window gives negative margins, which max turns
    // into empty bands.
    const XRectangle around[] = {
        {0, 0, static_cast<unsigned short>(width), static_cast<unsigned short>(std::max(0, top))},
        {0, static_cast<short>(top + h), static_cast<unsigned short>(width),
         static_cast<unsigned short>(std::max(0, height - top - h))},
        {0, static_cast<short>(top), static_cast<unsigned short>(std::max(0, left)), static_cast<unsigned short>(h)},
        {static_cast<short>(left + w), static_cast<short>(top),
         static_cast<unsigned short>(std::max(0, width - left - w)), static_cast<unsigned short>(h)},
    };
    XFillRectangles(display, window, gc, const_cast<XRectangle*>(around), 4);
  }

  void Handle(const XEvent& event, bool& repaint) {
    switch (event.type) {
      case Expose:
        // The count tells how many Expose events of the same series still follow, so only the last
        // one asks for a repaint.
        if (event.xexpose.count == 0) repaint = true;
        break;
      case ConfigureNotify:
        // ConfigureNotify also reports moves and restacking; only a new size changes where the
        // canvas goes.
        if (event.xconfigure.window == window &&
            (event.xconfigure.width != width || event.xconfigure.height != height)) {
          width = event.xconfigure.width;
          height = event.xconfigure.height;
          repaint = true;
        }
        break;
      case DestroyNotify:
        if (event.xdestroywindow.window == window) watchedWindowGone = true;
        break;
      default:
        break;
    }
  }
};

SdlHostWindow::SdlHostWindow(HostWindowRequest request) : state_(std::make_unique<State>()) {
  state_->request = request;
}

SdlHostWindow::~SdlHostWindow() { Close(); }

void SdlHostWindow::Open() {
  if (state_->display != nullptr) return;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) throw ShowFailure("No X display to show on.", "X11");
  // Must be in place, and watchedWindow set, before the first request on the window: with Xlib's
  // default handler a wrong id would end the process.
  XSetErrorHandler(OnXError);
  const Window window = state_->request.window != 0 ? state_->request.window : DefaultRootWindow(display);
  watchedWindow = window;
  watchedWindowGone = false;
  XWindowAttributes attributes{};
  // Selected before the attributes are read, so a resize after that reading arrives as an event.
  // XGetWindowAttributes waits for the server's reply, so an error from this request has also
  // reached the flag by the time it is tested.
  XSelectInput(display, window, ExposureMask | StructureNotifyMask);
  const char* unusable = nullptr;
  if (XGetWindowAttributes(display, window, &attributes) == 0 || watchedWindowGone) {
    unusable = "does not exist";
  } else if (attributes.c_class == InputOnly) {
    unusable = "is an InputOnly window, which cannot be drawn in";
  } else if (attributes.visual == nullptr || attributes.visual->c_class != TrueColor) {
    unusable = "has no TrueColor visual";
  }
  if (unusable != nullptr) {
    // The state is filled only once the window has passed, so after this throw the object still
    // counts as closed and Open can be called again.
    XCloseDisplay(display);
    char text[128];
    std::snprintf(text, sizeof text, "The window 0x%lx to show in %s.", window, unusable);
    throw ShowFailure(text, "X11");
  }
  state_->display = display;
  state_->window = window;
  state_->visual = attributes.visual;
  state_->depth = attributes.depth;
  state_->width = attributes.width;
  state_->height = attributes.height;
  state_->gc = XCreateGC(display, window, 0, nullptr);
  XSync(display, False);
}

void SdlHostWindow::Close() {
  if (state_->display == nullptr) return;
  // A destroyed window can take no more requests; a living one stops sending its events here.
  if (!watchedWindowGone) XSelectInput(state_->display, state_->window, NoEventMask);
  XFreeGC(state_->display, state_->gc);
  // Collects the errors of requests still under way while watchedWindow still names this window.
  XSync(state_->display, False);
  XCloseDisplay(state_->display);
  state_->display = nullptr;
  state_->gc = nullptr;
  state_->lastCanvas = nullptr;
  state_->shownWidth = -1;
  watchedWindow = 0;
}

ScreenSize SdlHostWindow::Size() {
  state_->Check();
  return ScreenSize{state_->width, state_->height};
}

void SdlHostWindow::Present(Surface& canvas) {
  state_->Check();
  // Taken before the path is chosen, so the changes are also collected when the whole canvas is
  // put.
  const SurfaceRect changes = canvas.TakeChanges();
  State& s = *state_;
  if (s.lastCanvas != &canvas || s.shownWidth != s.width || s.shownHeight != s.height ||
      s.shownCanvasWidth != canvas.Width() || s.shownCanvasHeight != canvas.Height()) {
    // Set before the repaint, because FillAround and PutWholeCanvas take the canvas from here.
    s.lastCanvas = &canvas;
    RepaintAll();
    return;
  }
  s.PutCanvas(changes);
  XFlush(s.display);
}

void SdlHostWindow::RepaintAll() {
  state_->Check();
  if (watchedWindowGone) return;
  state_->FillAround();
  state_->PutWholeCanvas();
  XFlush(state_->display);
}

void SdlHostWindow::DoEvents(std::uint32_t waitMs, int wakeFd) {
  state_->Check();
  Display* display = state_->display;
  XFlush(display);
  // Events that Xlib has already read into its queue no longer make the socket readable, so the
  // queue is checked before poll. The flush above sends buffered drawing before the wait. A byte
  // on wakeFd is not read here; draining it is left to the caller.
  if (XEventsQueued(display, QueuedAfterReading) == 0) {
    pollfd watched[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    ::poll(watched, wakeFd >= 0 ? 2 : 1, static_cast<int>(std::max<std::uint32_t>(1, waitMs)));
  }
  // Gathered over the whole loop, so a burst of resizes and exposures costs one repaint at the
  // final size.
  bool repaint = false;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    state_->Handle(event, repaint);
  }
  if (repaint) RepaintAll();
}

bool SdlHostWindow::Gone() const { return watchedWindowGone; }

bool SdlHostWindow::PlaysMusic() {
  if (state_->musicDecision < 0) {
    // Silence is the answer unless the test below changes it, and it is kept for good, also across
    // Close. Asking before Open therefore settles on silence.
    state_->musicDecision = 0;
    if (!state_->request.preview && state_->display != nullptr && !watchedWindowGone) {
      Window child = 0;
      int left = 0;
      int top = 0;
      XTranslateCoordinates(state_->display, state_->window, DefaultRootWindow(state_->display), 0, 0, &left, &top,
                            &child);
      // The window's rectangle in root coordinates must contain the primary monitor's centre. With
      // a 1920x1080 primary at 0,0 that point is 960,540: a window covering it plays, one that
      // starts at x 1920 does not.
      const ScreenRect mine{left, top, state_->width, state_->height};
      const ScreenRect primary = ReadMonitorLayout(state_->display).primary;
      state_->musicDecision = mine.Contains(primary.x + primary.width / 2, primary.y + primary.height / 2) ? 1 : 0;
    }
  }
  return state_->musicDecision == 1;
}

}  // namespace slidesaver::sdl
