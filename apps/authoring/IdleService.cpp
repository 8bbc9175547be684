/*
 * Builds the text that starts the idle watcher with the desktop session, either as a systemd user
 * unit or as an autostart entry, and recognises such text again. Both builders put
 * kIdleWatcherMark on a line of its own, which is what WrittenForIdleWatcher looks for.
 */
#include "authoring/IdleService.h"

namespace slidesaver::authoring {

std::string IdleUserUnit(const std::string& command, const std::string& what) {
  // Both arguments go in unchanged, so command must already be quoted for ExecStart. systemd
  // restarts the watcher ten seconds after a failure, but not after a normal exit.
  return "# Written by slidesaver-tool install --idle; uninstall removes it.\n"
         "[Unit]\n"
         "Description=slidesaver: " + what + "\n" +
         kIdleWatcherMark + "\n"
         "PartOf=graphical-session.target\n"
         "After=graphical-session.target\n"
         "\n"
         "[Service]\n"
         "ExecStart=" + command + "\n"
         "Restart=on-failure\n"
         "RestartSec=10\n"
         "\n"
         "[Install]\n"
         "WantedBy=graphical-session.target\n";
}

std::string IdleAutostartEntry(const std::string& command, const std::string& what) {
  return "# Written by slidesaver-tool install --idle; uninstall removes it.\n"
         "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=slidesaver: " + what + "\n"
         "Exec=" + command + "\n"
         "NoDisplay=true\n"
         "Terminal=false\n" +
         kIdleWatcherMark + "\n";
}

bool WrittenForIdleWatcher(const std::string& text) {
  const std::string mark = kIdleWatcherMark;
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
    const std::size_t end = at + mark.size();
    // The mark must fill its line; inside a longer line it does not count, and the search goes on.
    if ((at == 0 || text[at - 1] == '\n') && (end == text.size() || text[end] == '\n')) return true;
  }
  return false;
}

std::string IdleServiceName(const std::string& installedName) {
  std::string name = "slidesaver-idle-" + installedName;
  for (char& c : name) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.';
    // Works byte by byte: My Show.scr gives slidesaver-idle-My_Show.scr.
    if (!kept) c = '_';
  }
  return name;
}

}  // namespace slidesaver::authoring
