#include "startup/ExitCleanUp.h"

#include <cstdlib>
#include <mutex>

namespace slidesaver {

namespace {

std::mutex armedMutex;
ExitCleanUp* armed = nullptr;  // the newest one alive

extern "C" void RunExitCleanUpsAtExit() { RunExitCleanUps(); }

}  // namespace

ExitCleanUp::ExitCleanUp(std::function<void()> action) : action_(std::move(action)) {
  static const bool registered = std::atexit(RunExitCleanUpsAtExit) == 0;
  (void)registered;
  std::lock_guard lock(armedMutex);
  previous_ = armed;
  armed = this;
}

ExitCleanUp::~ExitCleanUp() {
  std::lock_guard lock(armedMutex);
  // Taken out of the chain wherever it stands.
  for (ExitCleanUp** link = &armed; *link != nullptr; link = &(*link)->previous_) {
    if (*link == this) {
      *link = previous_;
      break;
    }
  }
}

void RunExitCleanUps() {
  while (true) {
    std::function<void()> action;
    {
      std::lock_guard lock(armedMutex);
      if (armed == nullptr) return;
      action = std::move(armed->action_);
      armed = armed->previous_;
    }
    try {
      if (action) action();
    } catch (...) {
      // The process is ending: what could not be removed stays.
    }
  }
}

}  // namespace slidesaver
