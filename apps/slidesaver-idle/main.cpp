// slidesaver-idle: starts a show in its own window (SHOW /S) each time the
// session has been idle for a while, on desktops that run no screen saver
// host (GNOME, KDE, Wayland compositors). slidesaver-tool install --idle sets
// it up as a user service or an autostart entry.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "IdleSettings.h"
#include "IdleSource.h"
#include "IdleWatcher.h"

namespace {

namespace fs = std::filesystem;
using namespace slidesaver::idle;

constexpr const char* kUsage =
    "usage: slidesaver-idle [--after MINUTES] SHOW\n"
    "\n"
    "Starts 'SHOW /S' each time the session has been idle for MINUTES (10 by\n"
    "default; a fraction such as 0.5 is allowed), asking the session itself:\n"
    "the Wayland idle protocols (ext-idle-notify-v1, org_kde_kwin_idle), GNOME's\n"
    "idle monitor on the session bus, or the X server's screen saver extension.\n"
    "One watcher runs per show.\n";

// Gives 2 for a wrong command line, while failures at run time give 1. --help prints the same text
// to standard output and gives 0.
int Usage(const std::string& problem) {
  std::cerr << "slidesaver-idle: " << problem << "\n" << kUsage;
  return 2;
}

// Holds the show's pid file locked for the watcher's life; false when another
// watcher holds it.
bool HoldPidFile(const fs::path& file, int& fd) {
  std::error_code error;
  // An error here is ignored, since the open below fails and reports it if the directory is
  // unusable.
  fs::create_directories(file.parent_path(), error);
  // The name test limits the chmod to the watcher's directory; a pid file beside the show leaves
  // an ordinary show folder's mode alone.
  if (file.parent_path().filename() == "slidesaver-idle") chmod(file.parent_path().c_str(), 0700);
  // Close-on-exec matters for the lock: a show inheriting the descriptor would keep the lock after
  // the watcher has died. There is no O_TRUNC, because the file may still hold another watcher's
  // process id.
  fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    std::cerr << "slidesaver-idle: cannot open " << file.string() << ": " << std::strerror(errno) << "\n";
    return false;
  }
  // The lock decides, not the file's existence. The kernel drops it when the process ends, so a
  // file left by a crash does not block the next start.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    char text[32] = {};
    (void)!read(fd, text, sizeof text - 1);
    std::cerr << "slidesaver-idle: already watching for this show (process " << text << ")\n";
    return false;
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  // Emptied once the lock is held: writing "99\n" over "12345\n" would otherwise leave "45\n"
  // behind it.
  if (ftruncate(fd, 0) != 0 || write(fd, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::uint32_t idleMs = kDefaultIdleMinutes * 60'000;
  std::string show;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (args[i] == "--after") {
      if (i + 1 == args.size()) return Usage("--after needs MINUTES");
      // Steps past the value, so args[i] in the message below is the value and not the option.
      const auto ms = ParseIdleMinutes(args[++i]);
      if (!ms) return Usage("--after takes minutes, from a second's worth to a week's: not '" + args[i] + "'");
      idleMs = *ms;
    } else if (!args[i].empty() && args[i][0] == '-') {
      return Usage("unknown option " + args[i]);
    } else if (show.empty()) {
      show = args[i];
    } else {
      return Usage("one SHOW only");
    }
  }
  if (show.empty()) return Usage("SHOW is missing");
  // Tested before the pid file is touched, so a mistyped path leaves no file behind.
  if (access(show.c_str(), X_OK) != 0) {
    std::cerr << "slidesaver-idle: cannot run " << show << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  // Stays open until the process exits, which is what keeps the lock.
  int pidFd = -1;
  if (!HoldPidFile(IdlePidFile(fs::absolute(show)), pidFd)) return 1;

  std::string reasons;
  std::unique_ptr<IdleSource> source;
  // The first source that opens is used. A Wayland session often has DISPLAY set too, for
  // Xwayland, so the order decides which one answers. The reasons are printed if all three fail.
  for (auto open : {&OpenWaylandIdle, &OpenMutterIdle, &OpenX11Idle}) {
    std::string reason;
    source = open(idleMs, reason);
    if (source) break;
    reasons += "\n  " + reason;
  }
  if (!source) {
    std::cerr << "slidesaver-idle: cannot learn when the session is idle:" << reasons << "\n";
    return 1;
  }
  std::cerr << "slidesaver-idle: watching through " << source->Name() << ": " << show << " /S after "
            << idleMs / 1000.0 << " s idle" << std::endl;
  const int status = WatchIdle(*source, show);
  unlink(IdlePidFile(fs::absolute(show)).c_str());
  return status;
}
