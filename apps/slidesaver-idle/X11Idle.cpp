// Idle on X11: the user's idle time from the screen saver extension
// (XScreenSaverQueryInfo), asked again when the watched length may have
// passed; while idle, once a second, until the user is back. A reset of the
// screen saver (what video players do while they play) restarts it.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <algorithm>
#include <cstdlib>

#include "IdleSource.h"

namespace slidesaver::idle {

namespace {

constexpr int kWhileIdleMs = 1000;

class X11Idle final : public IdleSource {
 public:
  explicit X11Idle(std::uint32_t idleMs) : idleMs_(idleMs) {}
  ~X11Idle() override {
    if (info_ != nullptr) XFree(info_);
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  bool Open(std::string& reason) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
      reason = "no X display";
      return false;
    }
    int event = 0;
    int error = 0;
    if (!XScreenSaverQueryExtension(display_, &event, &error) || (info_ = XScreenSaverAllocInfo()) == nullptr) {
      reason = "the X server has no screen saver extension";
      return false;
    }
    return true;
  }

  std::string Name() const override { return "X11, the screen saver extension"; }

  pollfd PrepareWait(int& timeoutMs) override {
    const unsigned long idle = IdleTime();
    if (!inIdle_ && idle >= idleMs_) {
      inIdle_ = true;
      idled_ = true;
    } else if (inIdle_ && idle < idleMs_) {
      inIdle_ = false;
    }
    timeoutMs = idled_ ? 0 : inIdle_ ? kWhileIdleMs : static_cast<int>(idleMs_ - idle) + 1;
    XFlush(display_);
    return pollfd{ConnectionNumber(display_), POLLIN, 0};
  }

  bool AfterWait(short revents) override {
    // Nothing is selected; what comes (errors, a closed connection) is Xlib's to handle.
    if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
      }
    }
    return true;
  }

 private:
  unsigned long IdleTime() {
    if (!XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_)) return 0;
    return info_->idle;
  }

  std::uint32_t idleMs_;
  Display* display_ = nullptr;
  XScreenSaverInfo* info_ = nullptr;
  bool inIdle_ = false;
};

}  // namespace

std::unique_ptr<IdleSource> OpenX11Idle(std::uint32_t idleMs, std::string& reason) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') {
    reason = "DISPLAY is not set";
    return nullptr;
  }
  auto source = std::make_unique<X11Idle>(idleMs);
  if (!source->Open(reason)) return nullptr;
  return source;
}

}  // namespace slidesaver::idle
