/*
 * Draws the canvas into a window made by another process, over an X connection of its own, and
 * follows that window's size and life. Open comes first, since drawing and event handling throw
 * without a connection. Present and RepaintAll get a HostPaint from the layout and Draw carries it
 * out; DoEvents feeds new sizes back to the layout and repaints at most once a pass. The error
 * handler and the event handler share one flag for the window's end, after which drawing quietly
 * stops.
 */
#include "platform/x11/X11HostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ShowFailure.h"
#include "platform/Surface.h"
#include "platform/x11/X11Monitors.h"

namespace slidesaver::x11 {

namespace {

// Xlib reports a failed request to one process-wide handler; the default one
// ends the process. Requests on the host's window fail once the host has
// destroyed it, which ends the show the normal way instead.
Window watchedWindow = 0;
// Xlib's error handler gets no pointer to a State, so the flag and the window id are process-wide:
// only one X11HostWindow can be open at a time.
volatile bool watchedWindowGone = false;

// Errors on other resources are dropped and the process goes on. Xlib ignores the returned value.
extern "C" int OnXError(Display*, XErrorEvent* error) {
  if (error->resourceid == watchedWindow &&
      (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch)) {
    watchedWindowGone = true;
  }
  return 0;
}

// Counts the zero bits below the lowest set one: 0xFF00 gives 8. A mask of 0 gives 0 instead of
// looping forever.
int ShiftOf(unsigned long mask) {
  int shift = 0;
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
  // Adding 127 rounds to the nearest step. With mask 0xF800 the shift is 11 and top is 31: value
  // 128 gives 4095 / 255 = 16, and 255 gives 31, the full channel.
  return ((static_cast<unsigned long>(value) * top + 127) / 255) << shift;
}

}  // namespace

// A null display marks the closed state; window, visual, depth and gc mean something only while it
// is set. The canvas is borrowed, so it must outlive every repaint up to Close or the next
// Present.
struct X11HostWindow::State {
  HostWindowRequest request;
  Display* display = nullptr;
  Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  HostWindowLayout layout;
  const Surface* canvas = nullptr;  // the canvas of the last make-visible
  int musicDecision = -1;  // -1 not yet asked, 0 silent, 1 plays

  void Check() {
    if (display == nullptr) throw ShowFailure("The host's window is not open.", "X11");
  }

  // Carries a paint out: the black rectangles, then the canvas's part.
  void Draw(const HostPaint& paint) {
    if (watchedWindowGone) return;
    if (!paint.black.empty()) {
      std::vector<XRectangle> black;
      for (const SurfaceRect& r : paint.black) {
        black.push_back(XRectangle{static_cast<short>(r.Left), static_cast<short>(r.Top),
                                   static_cast<unsigned short>(r.Width), static_cast<unsigned short>(r.Height)});
      }
      // Pixel 0 has all channel bits clear, which is black in the TrueColor visuals that Open
      // admits.
      XSetForeground(display, gc, 0);
      XFillRectangles(display, window, gc, black.data(), static_cast<int>(black.size()));
    }
    if (canvas != nullptr && !paint.part.Empty()) PutCanvas(canvas->Image(), paint.part, paint.at);
  }

  // Puts part of the image (in canvas pixels) with its corner at `at` in the window.
  void PutCanvas(const Picture& image, const SurfaceRect& part, Point at) {
    const int left = at.x;
    const int top = at.y;
    // The canvas's 0x00RRGGBB pixels are the usual 24-bit TrueColor layout
    // as they stand: the whole canvas is the image and the part is put from
    // it. Any other layout gets an image of the part, converted pixel by pixel.
    XImage* whole = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(image.Width), static_cast<unsigned>(image.Height), 32, 0);
    if (whole == nullptr) throw ShowFailure("XCreateImage failed.", "X11");
    // The canvas's memory can be lent only if the image describes it exactly, row length included:
    // at 640 pixels wide, bytes_per_line must be 2560. Padded rows would come out skewed, other
    // masks in wrong colours.
    if (whole->bits_per_pixel == 32 && whole->byte_order == LSBFirst && whole->bytes_per_line == image.Width * 4 &&
        visual->red_mask == 0xFF0000ul && visual->green_mask == 0xFF00ul && visual->blue_mask == 0xFFul) {
      whole->data = reinterpret_cast<char*>(const_cast<Pixel*>(image.Pixels.data()));
      XPutImage(display, window, gc, whole, part.Left, part.Top, left, top, static_cast<unsigned>(part.Width),
                static_cast<unsigned>(part.Height));
      // XPutImage has already copied the pixels into its request. XDestroyImage frees data along
      // with the structure, so the pointer must be cleared first.
      whole->data = nullptr;  // the canvas's own pixels
      XDestroyImage(whole);
      return;
    }
    XDestroyImage(whole);
    XImage* converted = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                                     static_cast<unsigned>(part.Width), static_cast<unsigned>(part.Height), 32, 0);
    if (converted == nullptr) throw ShowFailure("XCreateImage failed.", "X11");
    // Allocated with malloc because XDestroyImage releases it with free. The row length is Xlib's,
    // padded to 32 bits: 3 pixels of 16 bits take 8 bytes, not 6.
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

  void Handle(const XEvent& event, bool& repaint) {
    switch (event.type) {
      case Expose:
        // count is the number of Expose events still to follow, so only the last of a series asks
        // for the repaint.
        if (event.xexpose.count == 0) repaint = true;
        break;
      case ConfigureNotify:
        // Resized is false for an unchanged size, so a mere move of the window repaints nothing.
        if (event.xconfigure.window == window && layout.Resized(event.xconfigure.width, event.xconfigure.height)) {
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

X11HostWindow::X11HostWindow(HostWindowRequest request) : state_(std::make_unique<State>()) {
  state_->request = request;
}

X11HostWindow::~X11HostWindow() { Close(); }

void X11HostWindow::Open() {
  if (state_->display != nullptr) return;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) throw ShowFailure("No X display to show on.", "X11");
  // Installed before the first request that names the window, as a wrong id would otherwise end
  // the process.
  XSetErrorHandler(OnXError);
  const Window window = state_->request.window != 0 ? state_->request.window : DefaultRootWindow(display);
  watchedWindow = window;
  watchedWindowGone = false;
  XWindowAttributes attributes{};
  // Selected before the size is read, so a resize in between still arrives as an event. The
  // attribute query waits for its reply, by which time an error from this request has reached
  // OnXError and set the flag tested below.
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
    // state_ is still unchanged here, so after a refusal Close does nothing and Open can be tried
    // again.
    XCloseDisplay(display);
    char text[128];
    std::snprintf(text, sizeof text, "The window 0x%lx to show in %s.", window, unusable);
    throw ShowFailure(text, "X11");
  }
  state_->display = display;
  state_->window = window;
  state_->visual = attributes.visual;
  state_->depth = attributes.depth;
  state_->layout.Open(attributes.width, attributes.height);
  state_->canvas = nullptr;
  state_->gc = XCreateGC(display, window, 0, nullptr);
  XSync(display, False);
}

// Leaves watchedWindowGone as it is, so Gone still gives the last answer after closing.
void X11HostWindow::Close() {
  if (state_->display == nullptr) return;
  if (!watchedWindowGone) XSelectInput(state_->display, state_->window, NoEventMask);
  XFreeGC(state_->display, state_->gc);
  XSync(state_->display, False);
  XCloseDisplay(state_->display);
  state_->display = nullptr;
  state_->gc = nullptr;
  state_->canvas = nullptr;
  watchedWindow = 0;
}

ScreenSize X11HostWindow::Size() {
  state_->Check();
  return state_->layout.Size();
}

void X11HostWindow::Present(Surface& canvas) {
  state_->Check();
  const SurfaceRect changes = canvas.TakeChanges();
  // Set before Draw, which takes the pixels from this pointer.
  state_->canvas = &canvas;
  state_->Draw(state_->layout.Present(canvas, changes));
  XFlush(state_->display);
}

void X11HostWindow::RepaintAll() {
  state_->Check();
  if (watchedWindowGone) return;
  state_->Draw(state_->layout.RepaintAll());
  XFlush(state_->display);
}

void X11HostWindow::DoEvents(std::uint32_t waitMs, int wakeFd) {
  state_->Check();
  Display* display = state_->display;
  XFlush(display);
  // Events that Xlib has already read no longer make the socket readable, so its queue is checked
  // before polling; otherwise they would wait out the whole timeout.
  if (XEventsQueued(display, QueuedAfterReading) == 0) {
    pollfd watched[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    ::poll(watched, wakeFd >= 0 ? 2 : 1, static_cast<int>(std::max<std::uint32_t>(1, waitMs)));
  }
  bool repaint = false;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    state_->Handle(event, repaint);
  }
  // Painted once, after the queue is empty, so a burst of resizes is drawn only at the last size.
  if (repaint) RepaintAll();
}

bool X11HostWindow::Gone() const { return watchedWindowGone; }

bool X11HostWindow::PlaysMusic() {
  if (state_->musicDecision < 0) {
    // Stored before the conditions are tested: a first ask before Open, or after the window has
    // gone, settles on silence for good.
    state_->musicDecision = 0;
    if (!state_->request.preview && state_->display != nullptr && !watchedWindowGone) {
      Window child = 0;
      int left = 0;
      int top = 0;
      // Translates the window's corner to root coordinates, the ones the monitors are listed in;
      // the window may lie inside other windows.
      XTranslateCoordinates(state_->display, state_->window, DefaultRootWindow(state_->display), 0, 0, &left, &top,
                            &child);
      const ScreenSize size = state_->layout.Size();
      const ScreenRect mine{left, top, size.Width, size.Height};
      const ScreenRect primary = ReadMonitorLayout(state_->display).primary;
      // The primary's centre decides. With a 1920 x 1080 primary at x = 1920 the centre is (2880,
      // 540): a window filling that monitor holds it, one filling the monitor at x = 0 does not.
      state_->musicDecision = mine.Contains(primary.x + primary.width / 2, primary.y + primary.height / 2) ? 1 : 0;
    }
  }
  return state_->musicDecision == 1;
}

}  // namespace slidesaver::x11
