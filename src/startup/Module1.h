// Start-up: the screen saver's command switch, the temporary directory, the
// program's own file and its show data, and the show window's life.
#pragma once

#include <string>

#include "platform/Platform.h"
#include "player/ProgramState.h"

namespace slidesaver {

// The first two characters of the argument text, upper-cased (ASCII only).
std::string SwitchOf(const std::string& argumentText);

// The file the show data is read from: the program's directory, a separator
// unless the directory already ends in one, the program's name without its
// extension, and ".scr".
std::string ProgramFilePath(const std::string& directory, const std::string& fileName, char separator);

// The temporary directory as reported, with a separator appended if it lacks one.
std::string TempDirFrom(const std::string& reportedPath, char separator);

// Runs the program: a second instance ends at once; "/S" runs the show, "/C"
// and "/A" answer with a box, anything else ends. Returns when the program ends.
// The show's media go to the temporary directory, or to the disk one when
// they do not fit with room to spare (fitting nowhere, it cannot run); a stop
// request seen before the window is shown ends the run quietly, its pictures
// removed.
void Main(Platform& platform, ProgramState& state);

}  // namespace slidesaver
