// The stop signals of the Linux players and the flag they raise.
//
// SIGTERM, SIGINT and SIGHUP (and, in a host's window, SIGUSR1) raise one
// process-wide flag, wake a yield waiting on WakeFd() and kill the child that
// shows a message box, so the box closes and the show ends the normal way.
#pragma once

#include <csignal>
#include <cstddef>

namespace slidesaver::posix {

// Installs the handlers for as long as it lives; the ones that were there
// before come back when it goes.
class StopSignals {
 public:
  // alsoUsr1: SIGUSR1 stops too (xsecurelock's reset signal).
  explicit StopSignals(bool alsoUsr1);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  static constexpr std::size_t kSignals = 4;
  std::size_t installed_ = 0;
  struct sigaction previous_[kSignals] {};
};

// A stop signal came (the flag stays raised).
bool StopSignalled();
// Readable once a stop signal came and until DrainWake; -1 when no pipe
// could be made.
int WakeFd();
void DrainWake();

// While one lives, a child this process forks (SDL's message box process)
// dies with the process and is killed by a stop signal; one forked after a
// stop ends at once.
class StopEndsChild {
 public:
  StopEndsChild();
  ~StopEndsChild();
  StopEndsChild(const StopEndsChild&) = delete;
  StopEndsChild& operator=(const StopEndsChild&) = delete;
};

}  // namespace slidesaver::posix
