/*
 * Sets up, removes and detects the background watcher that starts an installed show when the
 * session is idle. The service name and both possible files are derived from the copy's file name,
 * so install and uninstall find the same places without keeping a record. Installing writes either
 * a systemd user unit or an autostart entry, ends a watcher that still runs, then starts the new
 * one. Files that do not carry the tool's own mark are never replaced or removed. On Windows,
 * installing throws and the other two functions do nothing.
 */
#include "IdleInstall.h"

#include "authoring/FileReplacement.h"
#include "authoring/ShowFile.h"

#ifdef _WIN32

namespace slidesaver::tool {

void InstallIdleWatcher(const std::filesystem::path&, const std::string&) {
  throw authoring::AuthoringError("--idle is for Linux desktops: on Windows right-click the show and choose Install");
}
// Does not throw, because UninstallCommand calls it whenever no host is named.
void UninstallIdleWatcher(const std::filesystem::path&) {}
bool IdleWatcherInstalled(const std::filesystem::path&) { return false; }

}  // namespace slidesaver::tool

#else

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#include "authoring/IdleService.h"
#include "IdleSettings.h"

// POSIX leaves this declaration to the program. Run passes it on, so that systemctl sees the
// session's variables.
extern char** environ;

namespace slidesaver::tool {

namespace fs = std::filesystem;

namespace {

struct IdlePlaces {
  std::string service;  // slidesaver-idle-NAME
  fs::path unit;        // ~/.config/systemd/user/slidesaver-idle-NAME.service
  fs::path autostart;   // ~/.config/autostart/slidesaver-idle-NAME.desktop
};

IdlePlaces IdlePlacesFor(const fs::path& copy) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask, and ~/.config used instead.
  const fs::path configHome =
      config != nullptr && config[0] == '/' ? fs::path(config) : fs::path(home != nullptr ? home : "/") / ".config";
  IdlePlaces places;
  places.service = authoring::IdleServiceName(copy.filename().string());
  places.unit = configHome / "systemd" / "user" / (places.service + ".service");
  places.autostart = configHome / "autostart" / (places.service + ".desktop");
  return places;
}

std::optional<std::string> ReadIfThere(const fs::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so a dangling link counts as there. None means nothing
  // is at the path; a file that cannot be read gives an empty text instead.
  if (!fs::exists(fs::symlink_status(path, error))) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Ours(const fs::path& path) {
  const std::optional<std::string> text = ReadIfThere(path);
  return text && authoring::WrittenForIdleWatcher(*text);
}

// A file of the user's own at that place is left as it is.
void RefuseTheUsers(const fs::path& path) {
  if (ReadIfThere(path) && !Ours(path)) {
    throw authoring::AuthoringError(path.string() +
                                    " is not one slidesaver-tool wrote: left as it is (rename or remove it to "
                                    "install the idle watcher)");
  }
}

// Runs a program found on PATH, without a shell, its output to /dev/null;
// detached: in a session of its own, not waited for. True when it ran (and,
// waited for, exited 0).
bool Run(const std::vector<std::string>& command, bool detached = false) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A session of its own keeps the watcher from being ended along with the terminal the tool was
  // started in.
  if (detached) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) return false;
  // For a detached program true means only that it was started; its exit status is never
  // collected.
  if (detached) return true;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The command needs an answer from the user's systemd manager, so it fails where systemctl is
// installed but no such manager runs.
bool UserSystemd() { return Run({"systemctl", "--user", "show-environment"}); }

// Ends the watcher that runs for the show, if one does: the one that holds
// its pid file locked.
void StopRunningWatcher(const fs::path& copy) {
  const fs::path pidFile = idle::IdlePidFile(copy);
  const int fd = open(pidFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  // Getting the shared lock proves that nobody holds the file exclusively: no watcher runs, and
  // the number in the file may by now belong to another process. Only EWOULDBLOCK goes on to the
  // kill.
  if (flock(fd, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK) {
    close(fd);
    return;
  }
  char text[32] = {};
  const ssize_t n = read(fd, text, sizeof text - 1);
  const long pid = n > 0 ? std::strtol(text, nullptr, 10) : 0;
  // An empty or non-numeric file gives 0, and kill with 0 or a negative number would signal whole
  // process groups; 1 is init.
  if (pid > 1) {
    kill(static_cast<pid_t>(pid), SIGTERM);
    // It lets go of the lock as it ends (after ending a show that runs).
    for (int i = 0; i < 200 && flock(fd, LOCK_SH | LOCK_NB) != 0; ++i) {
      // Up to 200 waits of 50 ms, about 10 seconds in all, then the tool goes on regardless.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::cout << "idle: stopped the watcher that ran (process " << pid << ")\n";
  }
  close(fd);
}

fs::path WatcherProgram() {
  std::error_code error;
  // The link names the running binary itself, whatever the working directory or PATH.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  const fs::path watcher = self.parent_path() / "slidesaver-idle";
  if (error || access(watcher.c_str(), X_OK) != 0) {
    throw authoring::AuthoringError("the idle watcher slidesaver-idle is not beside slidesaver-tool (" +
                                    watcher.string() + ")");
  }
  return watcher;
}

}  // namespace

void InstallIdleWatcher(const fs::path& copy, const std::string& minutes) {
  const IdlePlaces places = IdlePlacesFor(copy);
  const fs::path watcher = WatcherProgram();
  // The command line is joined without quoting, so a space would split the path, and systemd
  // expands % and $. The copy's path and the minutes were already checked by InstallCommand.
  for (char c : watcher.string()) {
    if (c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '\\' || c == '%' || c == '$') {
      throw authoring::AuthoringError("the idle watcher's path " + watcher.string() +
                                      " holds characters a service's command line cannot carry");
    }
  }
  const std::string command = watcher.string() + " --after " + minutes + " " + copy.string();
  const std::string what = copy.filename().string() + " after " + minutes + " minutes idle";
  const bool systemd = UserSystemd();
  const fs::path file = systemd ? places.unit : places.autostart;
  // Comes before anything is written or stopped, so a refusal leaves the present state as it was.
  RefuseTheUsers(file);
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) throw authoring::AuthoringError("cannot make " + file.parent_path().string() + ": " + error.message());
  authoring::ReplaceFile(file, systemd ? authoring::IdleUserUnit(command, what) : authoring::IdleAutostartEntry(command, what),
                         fs::perms(0644));
  // A watcher already running keeps the minutes it was started with, so it has to end before the
  // new one starts.
  StopRunningWatcher(copy);
  if (systemd) {
    const std::string unit = places.service + ".service";
    // The reload makes systemd read the new file, enable covers later sessions, and restart,
    // unlike start, also replaces a unit that is already active. A failure is reported but the
    // written file stays.
    const bool started = Run({"systemctl", "--user", "daemon-reload"}) && Run({"systemctl", "--user", "enable", unit}) &&
                         Run({"systemctl", "--user", "restart", unit});
    std::cout << "idle: wrote " << file.string() << " (" << what << "), "
              << (started ? "enabled and started" : "but systemctl could not start it") << "\n";
    return;
  }
  const bool started = Run({watcher.string(), "--after", minutes, copy.string()}, true);
  std::cout << "idle: wrote " << file.string() << " (" << what << "; started with each session)"
            << (started ? " and started the watcher" : ", but could not start the watcher now") << "\n";
}

void UninstallIdleWatcher(const fs::path& copy) {
  const IdlePlaces places = IdlePlacesFor(copy);
  // Both places are visited, since earlier installs may have run with and without a user systemd.
  for (const fs::path& file : {places.unit, places.autostart}) {
    if (!ReadIfThere(file)) continue;
    if (!Ours(file)) {
      std::cout << "idle: left " << file.string() << " as it is: not one slidesaver-tool wrote\n";
      continue;
    }
    // Disabling comes before the removal because systemctl reads the unit file to find the links
    // to undo; the reload afterwards makes systemd forget the unit.
    if (file == places.unit) Run({"systemctl", "--user", "disable", "--now", places.service + ".service"});
    std::error_code error;
    fs::remove(file, error);
    if (error) throw authoring::AuthoringError("cannot remove " + file.string() + ": " + error.message());
    if (file == places.unit) Run({"systemctl", "--user", "daemon-reload"});
    std::cout << "idle: removed " << file.string() << "\n";
  }
  // Catches a watcher that systemd did not start, such as one from an autostart entry.
  StopRunningWatcher(copy);
}

// UninstallCommand uses this to keep the copy when, say, only --mate was named and a unit still
// runs the show.
bool IdleWatcherInstalled(const fs::path& copy) {
  const IdlePlaces places = IdlePlacesFor(copy);
  return Ours(places.unit) || Ours(places.autostart);
}

}  // namespace slidesaver::tool

#endif
