// One way of asking the session whether its user is idle. Each source says
// once when an idle period of the watched length begins (and again only after
// the user has been active in between); the session's own rules apply, so
// an idle inhibitor (a playing video) keeps the period from beginning.
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <string>

namespace slidesaver::idle {

class IdleSource {
 public:
  virtual ~IdleSource() = default;
  virtual std::string Name() const = 0;
  // Before a wait: what to wait on, and (timeoutMs, -1 for none) how long at most.
  virtual pollfd PrepareWait(int& timeoutMs) = 0;
  // After the wait, with what came on the descriptor: false once the session is gone.
  virtual bool AfterWait(short revents) = 0;
  // Whether an idle period began since the last call.
  bool TakeIdle() {
    const bool began = idled_;
    idled_ = false;
    return began;
  }

 protected:
  bool idled_ = false;
};

// Each returns none where the session does not offer its way, with why in reason.
// The Wayland idle protocols: ext-idle-notify-v1, else org_kde_kwin_idle.
std::unique_ptr<IdleSource> OpenWaylandIdle(std::uint32_t idleMs, std::string& reason);
// GNOME's org.gnome.Mutter.IdleMonitor on the session bus.
std::unique_ptr<IdleSource> OpenMutterIdle(std::uint32_t idleMs, std::string& reason);
// The X server's screen saver extension.
std::unique_ptr<IdleSource> OpenX11Idle(std::uint32_t idleMs, std::string& reason);

}  // namespace slidesaver::idle
