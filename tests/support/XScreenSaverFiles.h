// A user's ~/.xscreensaver for the tests of the hosts' files and of install,
// and what of such a file an edit must leave alone.
#pragma once

#include <string>

namespace slidesaver::testing {

// A user's file as xscreensaver-settings writes one, shortened.
inline const std::string kUserFile =
    "# XScreenSaver Preferences File\n"
    "timeout:\t0:07:00\n"
    "mode:\t\trandom\n"
    "selected:\t2\n"
    "textMode:\tfile\n"
    "programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n"
    "- GL: \t\t\t\tsuperquadrics -root\t\t    \\n\\\n"
    "  \"Pretty\"  flame -root   \\\n"
    "      -delay 5\t\t\t\t    \\n\\\n"
    "\t\t\t\tqix -root\t\t\t\t    \\n\n"
    "\n"
    "pointerHysteresis:\t10\n";

inline std::string ProgramsOf(const std::string& file) {
  const auto begin = file.find("programs:");
  return begin == std::string::npos ? "" : file.substr(begin, file.find("\n\n", begin) - begin);
}

// Every line outside the programs list, mode and selected.
inline std::string OtherSettings(const std::string& file) {
  std::string others;
  std::size_t start = 0;
  bool inPrograms = false;
  while (start < file.size()) {
    const std::string line = file.substr(start, file.find('\n', start) - start);
    start += line.size() + 1;
    if (line.rfind("programs:", 0) == 0) inPrograms = true;
    const bool skip = inPrograms || line.rfind("mode:", 0) == 0 || line.rfind("selected:", 0) == 0;
    if (inPrograms && (line.empty() || line.back() != '\\')) inPrograms = false;
    if (!skip) others += line + "\n";
  }
  return others;
}

}  // namespace slidesaver::testing
