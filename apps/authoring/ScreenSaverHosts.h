// The desktop's screen saver hosts, as files: the programs list of the user's
// ~/.xscreensaver and MATE's theme entries. Pure text in, text out; the
// install command reads and writes the files.
#pragma once

#include <string>

namespace slidesaver::authoring {

// A user resource file made from xscreensaver's app-defaults text, as
// xscreensaver itself starts one: the daemon's own settings ("*mode:",
// "XScreenSaver.timeout:", "*programs:", ...) under their bare names, the
// resources of its dialogs and the comments left out.
std::string XScreenSaverUserFile(const std::string& appDefaults);

// Adds command to the programs list of a ~/.xscreensaver text (as the last
// entry) and selects it: "mode: one" and "selected:" its index. An entry that
// runs the same program (first word of its command) is not added again, and
// text that already has it selected comes back unchanged. A file without a
// programs list gets one.
std::string AddXScreenSaverProgram(const std::string& file, const std::string& command);

// Takes out every entry that runs program (the first word of its command).
// "selected:" keeps pointing at the same entry of the others; when it pointed
// at a removed one, the mode goes back to xscreensaver's "random".
// Text without such an entry comes back unchanged.
std::string RemoveXScreenSaverProgram(const std::string& file, const std::string& program);

// Whether the programs list holds an entry that runs program.
bool HasXScreenSaverProgram(const std::string& file, const std::string& program);

// MATE's theme entry (a .desktop file) for a screen saver called name whose
// Exec line is exec.
std::string MateThemeEntry(const std::string& name, const std::string& exec, const std::string& program);

}  // namespace slidesaver::authoring
