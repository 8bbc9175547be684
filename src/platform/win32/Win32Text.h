// Text rules of the Windows player that need no system call: the argument
// text after the program's own name, the split of the program path, reserved
// device names, the window a settings request names, and the name of the
// single-instance mutex. Kept free of system
// headers so that the Linux build can check them too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace slidesaver::win32 {

// The command line after the program's own name and the blanks that follow
// it. The name runs to the closing quote when it starts with one, otherwise to
// the first blank, as the C runtime reads it: L"\"C:\\a b\\x.scr\" /s" gives L"/s".
template <typename Char>
std::basic_string_view<Char> ArgumentTextOf(std::basic_string_view<Char> commandLine) {
  std::size_t i = 0;
  if (!commandLine.empty() && commandLine[0] == Char('"')) {
    const std::size_t close = commandLine.find(Char('"'), 1);
    i = close == std::basic_string_view<Char>::npos ? commandLine.size() : close + 1;
  } else {
    while (i < commandLine.size() && commandLine[i] != Char(' ') && commandLine[i] != Char('\t')) ++i;
  }
  while (i < commandLine.size() && (commandLine[i] == Char(' ') || commandLine[i] == Char('\t'))) ++i;
  return commandLine.substr(i);
}

// A full program path split at its last separator (\ or /). The directory keeps
// its separator only when it is a root ("C:\"); a UNC share or a plain
// directory loses it.
template <typename Char>
struct PathParts {
  std::basic_string<Char> directory;
  std::basic_string<Char> fileName;
};

template <typename Char>
PathParts<Char> SplitProgramPath(std::basic_string_view<Char> path) {
  const std::size_t cut = path.find_last_of(std::basic_string_view<Char>(std::basic_string<Char>{Char('\\'), Char('/')}));
  if (cut == std::basic_string_view<Char>::npos) return {{}, std::basic_string<Char>(path)};
  std::basic_string<Char> directory(path.substr(0, cut));
  // "C:\x.scr" and "\x.scr": the directory is a root and keeps its separator.
  const bool root = directory.empty() || (directory.size() == 2 && directory[1] == Char(':'));
  if (root) directory.push_back(path[cut]);
  return {directory, std::basic_string<Char>(path.substr(cut + 1))};
}

// The window that a settings request names: the decimal number after "/c:"
// (or "/c " ; either case) that the system passes as the settings dialog's
// window. 0 when the argument text names none.
std::uint64_t SettingsOwnerOf(std::string_view argumentText);

// True when the last component of a path names one of the system's reserved
// devices (CON, NUL, COM1, LPT1...), with or without an extension: opening such
// a "file" in any directory reaches the device instead.
bool IsReservedDeviceName(std::wstring_view path);

// The name of the mutex that marks a running instance of the program at the
// given (long, full) path: the same for every spelling that differs only in
// case. lowerCasedPath is that path after the system's lower-casing.
std::wstring InstanceMutexName(std::wstring_view lowerCasedPath);

}  // namespace slidesaver::win32
