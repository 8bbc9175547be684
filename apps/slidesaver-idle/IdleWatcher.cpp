/*
 * Runs one poll loop over the idle source's descriptor and a signalfd, so signals arrive as
 * ordinary reads in the same thread. A turn prepares the source, waits, handles a signal, lets the
 * source process its events, then takes its idle flag and spawns the show if none is running.
 * After the loop a show still running is terminated and reaped.
 */
#include "IdleWatcher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

extern char** environ;

namespace slidesaver::idle {

namespace {

sigset_t WatchedSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, sig);
  return signals;
}

// SHOW /S, with the signals as a new program has them.
pid_t StartShow(const std::string& show) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  const sigset_t defaults = WatchedSignals();
  // The signal mask survives exec. Without this the show would start with SIGTERM blocked, and the
  // final kill and wait in WatchIdle could hang.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string program = show;
  std::string mode = "/S";
  char* argv[] = {program.data(), mode.data(), nullptr};
  pid_t pid = 0;
  const int r = posix_spawn(&pid, show.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (r != 0) {
    std::cerr << "slidesaver-idle: cannot start " << show << ": " << std::strerror(r) << std::endl;
    // Zero stands for "no show running", so after a failed start the next idle period tries again.
    return 0;
  }
  std::cerr << "slidesaver-idle: the session is idle: started " << show << " /S" << std::endl;
  return pid;
}

// Reaps the show once it has ended; true when it has.
bool Reaped(pid_t show, bool wait) {
  int status = 0;
  pid_t r;
  // With WNOHANG, waitpid gives 0 while the show still runs, which counts as not reaped.
  while ((r = waitpid(show, &status, wait ? 0 : WNOHANG)) < 0 && errno == EINTR) {
  }
  if (r != show) return false;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << "slidesaver-idle: the show ended with "
              << (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                    : "signal " + std::to_string(WTERMSIG(status)))
              << std::endl;
  }
  return true;
}

}  // namespace

int WatchIdle(IdleSource& source, const std::string& show) {
  const sigset_t signals = WatchedSignals();
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
  if (signalFd < 0) {
    std::cerr << "slidesaver-idle: signalfd: " << std::strerror(errno) << std::endl;
    return 1;
  }
  pid_t running = 0;
  for (bool watching = true; watching;) {
    int timeoutMs = -1;
    pollfd waits[2] = {source.PrepareWait(timeoutMs), {signalFd, POLLIN, 0}};
    if (poll(waits, 2, timeoutMs) < 0 && errno != EINTR) waits[0].revents = waits[1].revents = 0;
    if ((waits[1].revents & POLLIN) != 0) {
      signalfd_siginfo info{};
      if (read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info) && info.ssi_signo != SIGCHLD) {
        watching = false;
      }
      // Checked after any signal, since pending signals of one kind merge into one.
      if (running != 0 && Reaped(running, false)) running = 0;
    }
    // Called even after a poll error or a stop signal: PrepareWait may have left a read that must
    // be finished or cancelled.
    if (!source.AfterWait(waits[0].revents)) {
      std::cerr << "slidesaver-idle: the session is gone" << std::endl;
      watching = false;
    }
    // TakeIdle comes before the running test, so a period that begins during a show is used up and
    // does not start another show later.
    if (watching && source.TakeIdle() && running == 0) running = StartShow(show);
  }
  if (running != 0) {
    kill(running, SIGTERM);
    Reaped(running, true);
  }
  close(signalFd);
  return 0;
}

}  // namespace slidesaver::idle
