// Idle on GNOME: an idle watch of the watched length on Mutter's idle
// monitor (org.gnome.Mutter.IdleMonitor on the session bus, through sd-bus).
// The watch fires each time the user's idle time reaches its length.
// sd-bus rather than GDBus: a plain C library whose connection is one more
// descriptor in the watcher's poll, beside the Wayland and X ones, where
// GDBus would want GLib's main loop running it.
#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "IdleSource.h"

namespace slidesaver::idle {

namespace {

constexpr const char* kService = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kInterface = "org.gnome.Mutter.IdleMonitor";

class MutterIdle final : public IdleSource {
 public:
  ~MutterIdle() override {
    sd_bus_slot_unref(fired_);
    sd_bus_flush_close_unref(bus_);
  }

  bool Open(std::uint32_t idleMs, std::string& reason) {
    // The user's bus only: none is started where there is none.
    if (const int r = sd_bus_open_user(&bus_); r < 0) {
      reason = std::string("no session bus (") + std::strerror(-r) + ")";
      return false;
    }
    // The match before the watch, so that no firing is missed.
    if (sd_bus_match_signal(bus_, &fired_, kService, kPath, kInterface, "WatchFired", &MutterIdle::Fired, this) < 0) {
      reason = "cannot listen on the session bus";
      return false;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call_method(bus_, kService, kPath, kInterface, "AddIdleWatch", &error, &reply, "t",
                                     static_cast<std::uint64_t>(idleMs));
    if (r < 0) {
      reason = std::string("no GNOME idle monitor on the session bus (") +
               (error.message != nullptr ? error.message : std::strerror(-r)) + ")";
      sd_bus_error_free(&error);
      return false;
    }
    const int read = sd_bus_message_read(reply, "u", &watch_);
    sd_bus_message_unref(reply);
    if (read < 0) {
      reason = "GNOME's idle monitor gave no watch";
      return false;
    }
    return true;
  }

  std::string Name() const override { return "GNOME, org.gnome.Mutter.IdleMonitor"; }

  pollfd PrepareWait(int& timeoutMs) override {
    timeoutMs = -1;
    std::uint64_t until = 0;
    if (sd_bus_get_timeout(bus_, &until) > 0 && until != std::numeric_limits<std::uint64_t>::max()) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      const std::uint64_t nowUs = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
      timeoutMs = until > nowUs ? static_cast<int>(std::min<std::uint64_t>((until - nowUs + 999) / 1000, 60'000)) : 0;
    }
    const int events = sd_bus_get_events(bus_);
    return pollfd{sd_bus_get_fd(bus_), static_cast<short>(events > 0 ? events : POLLIN), 0};
  }

  bool AfterWait(short) override {
    for (;;) {
      const int r = sd_bus_process(bus_, nullptr);
      if (r < 0) return false;
      if (r == 0) return true;
    }
  }

 private:
  static int Fired(sd_bus_message* message, void* data, sd_bus_error*) {
    auto* self = static_cast<MutterIdle*>(data);
    std::uint32_t id = 0;
    if (sd_bus_message_read(message, "u", &id) >= 0 && id == self->watch_) self->idled_ = true;
    return 0;
  }

  sd_bus* bus_ = nullptr;
  sd_bus_slot* fired_ = nullptr;
  std::uint32_t watch_ = 0;
};

}  // namespace

std::unique_ptr<IdleSource> OpenMutterIdle(std::uint32_t idleMs, std::string& reason) {
  auto source = std::make_unique<MutterIdle>();
  if (!source->Open(idleMs, reason)) return nullptr;
  return source;
}

}  // namespace slidesaver::idle
