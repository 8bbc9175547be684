/*
 * Turns the player's arguments and the xscreensaver variable into a single decision: which text
 * Main gets and which host window, if any, is drawn into. The switches are collected first and
 * ranked afterwards, so their order on the command line does not matter between kinds.
 */
#include "WayOfRunning.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace slidesaver {

std::optional<unsigned long> ParseWindowId(const std::string& text) {
  // strtoul would accept leading blanks and a sign, and turn "-1" into a huge number.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return std::nullopt;
  // The base is chosen here so that "010" reads as ten, not as octal.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  errno = 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, hex ? 16 : 10);
  // The explicit upper bound matters where unsigned long has 64 bits.
  if (errno != 0 || end == nullptr || *end != '\0' || value == 0 || value > 0xFFFFFFFFul) return std::nullopt;
  return value;
}

WayOfRunning ChooseWayOfRunning(const std::vector<std::string>& args, const char* xscreensaverWindow) {
  WayOfRunning way;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) way.argumentText += ' ';
    way.argumentText += args[i];
  }

  bool root = false;
  bool windowIdGiven = false;
  std::optional<unsigned long> windowId;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-root" || arg == "--root") {
      root = true;
    } else if (arg == "-window-id" || arg == "--window-id") {
      windowIdGiven = true;
      windowId = i + 1 < args.size() ? ParseWindowId(args[i + 1]) : std::nullopt;
      // Skips the value, so it is not read as a switch itself.
      ++i;
    } else if (arg.rfind("--window-id=", 0) == 0) {
      windowIdGiven = true;
      windowId = ParseWindowId(arg.substr(12));
    }
  }
  const bool environmentSet = xscreensaverWindow != nullptr && xscreensaverWindow[0] != '\0';
  std::optional<unsigned long> environmentWindow;
  if (environmentSet) environmentWindow = ParseWindowId(xscreensaverWindow);
  const bool showSwitch = args.size() > 0 && args[0].size() >= 2 && args[0][0] == '/' &&
                          std::toupper(static_cast<unsigned char>(args[0][1])) == 'S';

  // An explicit window id outranks -root, which outranks /S.
  if (windowIdGiven) {
    if (!windowId) return WayOfRunning{};
    way.host = x11::HostWindowRequest{*windowId, true};
  } else if (root) {
    if (environmentSet && !environmentWindow) return WayOfRunning{};
    // Window 0, which ParseWindowId never returns, stands for the root window.
    way.host = x11::HostWindowRequest{environmentWindow.value_or(0), false};
  } else if (showSwitch && environmentSet) {
    if (!environmentWindow) return WayOfRunning{};
    way.host = x11::HostWindowRequest{*environmentWindow, false};
  }
  if (way.host) way.argumentText = "/S";
  return way;
}

}  // namespace slidesaver
