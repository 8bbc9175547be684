// install --idle / uninstall: the idle watcher (slidesaver-idle) for a show,
// started with the session as a systemd user unit, or as an XDG autostart
// entry where the user has no systemd, and started now.
#pragma once

#include <filesystem>
#include <string>

namespace slidesaver::tool {

// copy: the installed show; minutes: the idle time as given (already checked).
void InstallIdleWatcher(const std::filesystem::path& copy, const std::string& minutes);
void UninstallIdleWatcher(const std::filesystem::path& copy);
// Whether a unit or an autostart entry of the tool's still runs the show.
bool IdleWatcherInstalled(const std::filesystem::path& copy);

}  // namespace slidesaver::tool
