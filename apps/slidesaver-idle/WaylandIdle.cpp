// Idle on Wayland: an idle notification of the watched length from the
// compositor, through ext-idle-notify-v1 where it offers that, else through
// KDE's org_kde_kwin_idle (KWin, sway 1.7). Both tell of the period's
// beginning ("idled") and of the user's return ("resumed").
#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "IdleSource.h"
#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"

namespace slidesaver::idle {

namespace {

// Owns one display connection and, on it, either an ext notification or a KDE timeout. The static
// callbacks get the object as their data pointer and run while events are dispatched, in the
// caller's thread, so idled_ needs no lock.
class WaylandIdle final : public IdleSource {
 public:
  // Also runs after an Open that failed halfway, hence the null checks. The proxies go before the
  // connection they belong to.
  ~WaylandIdle() override {
    if (extNotification_ != nullptr) ext_idle_notification_v1_destroy(extNotification_);
    if (kdeTimeout_ != nullptr) org_kde_kwin_idle_timeout_release(kdeTimeout_);
    if (extNotifier_ != nullptr) ext_idle_notifier_v1_destroy(extNotifier_);
    if (kdeIdle_ != nullptr) org_kde_kwin_idle_destroy(kdeIdle_);
    if (seat_ != nullptr) wl_seat_destroy(seat_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    if (display_ != nullptr) wl_display_disconnect(display_);
  }

  bool Open(std::uint32_t idleMs, std::string& reason) {
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr) {
      reason = "no Wayland display";
      return false;
    }
    registry_ = wl_display_get_registry(display_);
    // libwayland keeps the pointer to a listener rather than a copy, so the listeners here are
    // static and outlive this call.
    static const wl_registry_listener registryListener = {&WaylandIdle::Global, &WaylandIdle::GlobalRemove};
    wl_registry_add_listener(registry_, &registryListener, this);
    // The registry's announcements are dispatched to Global during this roundtrip. Once it
    // returns, the seat and the two managers are either bound or not on offer.
    if (wl_display_roundtrip(display_) < 0) {
      reason = "the Wayland display did not answer";
      return false;
    }
    if (seat_ == nullptr) {
      reason = "the compositor offers no seat";
      return false;
    }
    // Where both protocols are on offer, the ext one is used and the KDE manager stays bound but
    // idle.
    if (extNotifier_ != nullptr) {
      extNotification_ = ext_idle_notifier_v1_get_idle_notification(extNotifier_, idleMs, seat_);
      static const ext_idle_notification_v1_listener listener = {&WaylandIdle::ExtIdled, &WaylandIdle::ExtResumed};
      ext_idle_notification_v1_add_listener(extNotification_, &listener, this);
      name_ = "Wayland, ext-idle-notify-v1";
    } else if (kdeIdle_ != nullptr) {
      kdeTimeout_ = org_kde_kwin_idle_get_idle_timeout(kdeIdle_, seat_, idleMs);
      static const org_kde_kwin_idle_timeout_listener listener = {&WaylandIdle::KdeIdle, &WaylandIdle::KdeResumed};
      org_kde_kwin_idle_timeout_add_listener(kdeTimeout_, &listener, this);
      name_ = "Wayland, org_kde_kwin_idle";
    } else {
      reason = "the Wayland compositor offers neither ext-idle-notify-v1 nor org_kde_kwin_idle";
      return false;
    }
    // Sends the request without waiting for an answer; the idle events come later, through
    // PrepareWait and AfterWait.
    return wl_display_flush(display_) >= 0;
  }

  std::string Name() const override { return name_; }

  pollfd PrepareWait(int& timeoutMs) override {
    // The compositor does the timing, so the wait has no limit. Preparing a read fails while
    // events are still queued, so the loop below dispatches them first; otherwise poll could sleep
    // on events that have already been read.
    timeoutMs = -1;
    while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
    // A prepared read must be ended by exactly one read or cancel. This flag tells AfterWait that
    // one is owed.
    reading_ = true;
    // Anything still buffered must reach the compositor before the wait, or both sides could wait
    // for each other.
    wl_display_flush(display_);
    return pollfd{wl_display_get_fd(display_), POLLIN, 0};
  }

  bool AfterWait(short revents) override {
    if (reading_) {
      reading_ = false;
      // Errors and hangups go to the read as well, which then fails and reports the session gone.
      if ((revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        if (wl_display_read_events(display_) < 0) return false;
      } else {
        wl_display_cancel_read(display_);
      }
    }
    // Reading merely queues the events; the callbacks run in this dispatch, so idled_ is up to
    // date when the caller takes it.
    return wl_display_dispatch_pending(display_) >= 0 && wl_display_get_error(display_) == 0;
  }

 private:
  static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* self = static_cast<WaylandIdle*>(data);
    // The first seat announced is kept and later ones are ignored. All globals are bound at
    // version 1, the lowest a compositor can offer.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seat_ == nullptr) {
      self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
      self->extNotifier_ =
          static_cast<ext_idle_notifier_v1*>(wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0) {
      self->kdeIdle_ = static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    }
  }
  // Empty but needed: libwayland aborts when an event arrives for a null listener entry. The same
  // holds for the two resumed callbacks.
  static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
  static void ExtIdled(void* data, ext_idle_notification_v1*) { static_cast<WaylandIdle*>(data)->idled_ = true; }
  static void ExtResumed(void*, ext_idle_notification_v1*) {}
  static void KdeIdle(void* data, org_kde_kwin_idle_timeout*) { static_cast<WaylandIdle*>(data)->idled_ = true; }
  static void KdeResumed(void*, org_kde_kwin_idle_timeout*) {}

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  ext_idle_notifier_v1* extNotifier_ = nullptr;
  ext_idle_notification_v1* extNotification_ = nullptr;
  org_kde_kwin_idle* kdeIdle_ = nullptr;
  org_kde_kwin_idle_timeout* kdeTimeout_ = nullptr;
  bool reading_ = false;
  std::string name_;
};

}  // namespace

std::unique_ptr<IdleSource> OpenWaylandIdle(std::uint32_t idleMs, std::string& reason) {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // Without the variable, wl_display_connect would try the default socket name, wayland-0.
  if (wayland == nullptr || wayland[0] == '\0') {
    reason = "WAYLAND_DISPLAY is not set";
    return nullptr;
  }
  auto source = std::make_unique<WaylandIdle>();
  if (!source->Open(idleMs, reason)) return nullptr;
  return source;
}

}  // namespace slidesaver::idle
