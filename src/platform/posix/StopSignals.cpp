#include "platform/posix/StopSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>

namespace slidesaver::posix {

namespace {

// What the stop signals reach. A signal handler can reach nothing but
// globals, so these are the only ones.
//
// The stop flag and the message box's process live in a page shared with the
// box's process: SDL shows an X11 message box from a child process that it
// forks, and waits for it. A stop signal kills that child, so the box closes
// and the program goes on the normal way; the child, which learns of the stop
// through the same page, never outlives the player (PR_SET_PDEATHSIG).
struct StopShared {
  std::atomic<int> stop{0};
  std::atomic<pid_t> boxProcess{0};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

StopShared* stopShared = nullptr;  // set once, before any handler is installed
std::atomic<pid_t> boxParent{0};   // the process showing a box, while it does
int wakePipe[2] = {-1, -1};        // a byte on it wakes a yield's wait

extern "C" void OnStopSignal(int) {
  const int savedErrno = errno;
  stopShared->stop.store(1);
  const pid_t box = stopShared->boxProcess.load();
  if (box > 0) ::kill(box, SIGKILL);
  if (wakePipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], &byte, 1);
  }
  errno = savedErrno;
}

// In every child forked while a box is being shown (SDL's box process).
extern "C" void OnForkChild() {
  const pid_t parent = boxParent.load();
  if (parent == 0) return;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  stopShared->boxProcess.store(::getpid());
  // The player ended, or a stop came, before the box could be killed for it.
  if (::getppid() != parent || stopShared->stop.load() != 0) ::_exit(1);
}

void SetUpStopGlobals() {
  static const bool done = [] {
    void* page = ::mmap(nullptr, sizeof(StopShared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    stopShared = page != MAP_FAILED ? new (page) StopShared : new StopShared;
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
    ::pthread_atfork(nullptr, nullptr, OnForkChild);
    return true;
  }();
  (void)done;
}

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGUSR1};

}  // namespace

StopSignals::StopSignals(bool alsoUsr1) {
  static_assert(std::size(kStopSignals) == kSignals);
  SetUpStopGlobals();
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  installed_ = alsoUsr1 ? kSignals : kSignals - 1;
  for (std::size_t i = 0; i < installed_; ++i) ::sigaction(kStopSignals[i], &action, &previous_[i]);
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < installed_; ++i) ::sigaction(kStopSignals[i], &previous_[i], nullptr);
}

bool StopSignalled() { return stopShared != nullptr && stopShared->stop.load() != 0; }

int WakeFd() { return wakePipe[0]; }

void DrainWake() {
  char bytes[64];
  while (wakePipe[0] >= 0 && ::read(wakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

StopEndsChild::StopEndsChild() {
  SetUpStopGlobals();
  boxParent.store(::getpid());
}

StopEndsChild::~StopEndsChild() {
  boxParent.store(0);
  stopShared->boxProcess.store(0);
}

}  // namespace slidesaver::posix
