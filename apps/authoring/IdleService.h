// The files that start the idle watcher (slidesaver-idle) with the session:
// a systemd user unit, or an XDG autostart entry where the user has no
// systemd. Each carries a mark line, so that the tool changes and removes
// only the files it wrote, never a user's own of the same name.
#pragma once

#include <string>

namespace slidesaver::authoring {

// The mark, a line of its own in each file the tool writes.
constexpr const char* kIdleWatcherMark = "X-Slidesaver-Idle-Watcher=yes";

// command: the watcher's whole command line (its words need no quoting);
// what: the show's name and idle time, for the description.
std::string IdleUserUnit(const std::string& command, const std::string& what);
std::string IdleAutostartEntry(const std::string& command, const std::string& what);

// Whether the text is one the tool wrote (it holds the mark line).
bool WrittenForIdleWatcher(const std::string& text);

// The unit's or entry's name for a show's installed name: "slidesaver-idle-"
// and the name with what a unit name cannot hold made '_'.
std::string IdleServiceName(const std::string& installedName);

}  // namespace slidesaver::authoring
