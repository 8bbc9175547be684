// How the Linux player runs, chosen once from the arguments and the
// environment: its own full-screen window (the argument text goes to Main as
// it stands), or a window a screen saver host gives it (Main gets "/S", the
// backend gets the window).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/x11/HostWindowRequest.h"

namespace slidesaver {

struct WayOfRunning {
  std::string argumentText;                    // what Main dispatches on
  std::optional<x11::HostWindowRequest> host;  // set: draw into that window
};

// args: argv[1..]. xscreensaverWindow: $XSCREENSAVER_WINDOW, or null.
//  -root, --root              the window in $XSCREENSAVER_WINDOW, else the root window
//  -window-id N, --window-id N (also --window-id=N)   window N (0x... or decimal): a preview pane
//  /S with $XSCREENSAVER_WINDOW set                   that window
// A window id that does not read as one gives an empty argument text: the
// program ends at once rather than cover the screen it was asked to stay in.
WayOfRunning ChooseWayOfRunning(const std::vector<std::string>& args, const char* xscreensaverWindow);

// "0x1a00003", "27262979": the window id; nullopt for anything else (0 included).
std::optional<unsigned long> ParseWindowId(const std::string& text);

}  // namespace slidesaver
