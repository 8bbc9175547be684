// install / uninstall: a show as the desktop's screen saver. The show is
// copied to the user's data folder (~/.local/share/slidesaver/) and that copy
// is entered into xscreensaver's programs list or as a MATE theme; in both
// hosts it runs as "SHOW -root", drawing into the window the host gives it.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

#include "CommandLine.h"
#include "Commands.h"
#include "ScreenSaverHosts.h"
#include "ShowFile.h"

namespace slidesaver::tool {

namespace fs = std::filesystem;

namespace {

constexpr const char* kInstallHelp =
    "usage: slidesaver-tool install SHOW [--xscreensaver] [--mate] [--destdir DIR]\n"
    "\n"
    "Makes a Linux show your screen saver. SHOW is copied to\n"
    "~/.local/share/slidesaver/ ($XDG_DATA_HOME/slidesaver/ when that is set) and\n"
    "the copy is entered into the screen saver host, which runs it as 'COPY -root':\n"
    "\n"
    "  --xscreensaver  add it to the programs list in ~/.xscreensaver and select it\n"
    "                  (mode: one); a missing ~/.xscreensaver is made from\n"
    "                  xscreensaver's defaults, the file before a change is kept\n"
    "                  as ~/.xscreensaver.bak, and installing again changes nothing\n"
    "  --mate          write MATE's theme entry and the program link into MATE's\n"
    "                  system folders; that needs root, so as another user the\n"
    "                  tool prints the commands to run with sudo\n"
    "  --destdir DIR   write MATE's system files under DIR (for packaging)\n"
    "\n"
    "With neither host named, the tool picks what is there: xscreensaver when\n"
    "~/.xscreensaver exists or xscreensaver is installed, MATE when\n"
    "mate-screensaver is installed. A Windows .scr is refused: install it on\n"
    "Windows. On GNOME, KDE or Wayland no host runs external screen savers: have\n"
    "an idle tool (swayidle, xss-lock, ...) run 'SHOW /S' instead.\n";

constexpr const char* kUninstallHelp =
    "usage: slidesaver-tool uninstall SHOW [--xscreensaver] [--mate] [--destdir DIR]\n"
    "\n"
    "Takes an installed show out again: its entry in ~/.xscreensaver (the file\n"
    "before the change kept as ~/.xscreensaver.bak; when it was the selected\n"
    "screen saver the mode goes back to random), MATE's theme entry and program\n"
    "link (as another user than root: the commands to run), and the copy in\n"
    "~/.local/share/slidesaver/. SHOW is the show's file or just its name. With\n"
    "neither host named, both are cleaned.\n";

// MATE runs theme programs only from its own folders (Debian's mate-screensaver).
const fs::path kMateThemes = "/usr/share/applications/screensavers";
const fs::path kMatePrograms = "/usr/lib/mate-screensaver/mate-screensaver";
const fs::path kXScreenSaverDefaults[] = {"/etc/X11/app-defaults/XScreenSaver",
                                          "/usr/share/X11/app-defaults/XScreenSaver"};

bool PlainPathCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
         c == '_' || c == '-' || c == '+';
}

// The copy's name: the show's file name with every other character made '_'.
std::string InstalledName(const fs::path& show) {
  std::string name = show.filename().string();
  for (char& c : name) {
    if (!PlainPathCharacter(c) || c == '/') c = '_';
  }
  if (name.empty() || name == "." || name == "..") throw UsageError("SHOW names no file");
  return name;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw authoring::AuthoringError("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    auto end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / program;
    std::error_code error;
    const fs::file_status status = fs::status(candidate, error);
    constexpr fs::perms anyExec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    if (end > start && fs::is_regular_file(status) && (status.permissions() & anyExec) != fs::perms::none) return true;
    start = end + 1;
  }
  return false;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The per-user places and the host files of one show.
struct Places {
  fs::path home;
  fs::path copy;           // the installed show
  fs::path mateEntryCopy;  // the theme entry kept beside it, for the sudo commands
  fs::path xscreensaver;   // ~/.xscreensaver
  fs::path backup;         // ~/.xscreensaver.bak
  std::string stem;        // "slidesaver-NAME": MATE's names
  fs::path destdir;        // prefix of MATE's system folders ("" for /)

  fs::path MateEntry() const { return kMateThemes / (stem + ".desktop"); }
  fs::path MateProgram() const { return kMatePrograms / stem; }
  fs::path Under(const fs::path& system) const { return destdir.empty() ? system : destdir / system.relative_path(); }
  std::string Command() const { return copy.string() + " -root"; }
};

Places PlacesFor(const fs::path& show, const std::optional<std::string>& destdir) {
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') throw authoring::AuthoringError("HOME is not set to an absolute path");
  Places places;
  places.home = home;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const fs::path data = dataHome && dataHome[0] == '/' ? fs::path(dataHome) : places.home / ".local" / "share";
  const std::string name = InstalledName(show);
  places.copy = (data / "slidesaver" / name).lexically_normal();
  for (char c : places.copy.string()) {
    if (!PlainPathCharacter(c)) {
      throw authoring::AuthoringError("the installed show's path " + places.copy.string() +
                                      " holds characters a host's command line cannot carry");
    }
  }
  places.stem = "slidesaver-" + fs::path(name).stem().string();
  places.mateEntryCopy = data / "slidesaver" / (places.stem + ".desktop");
  places.xscreensaver = places.home / ".xscreensaver";
  places.backup = places.home / ".xscreensaver.bak";
  if (destdir) places.destdir = *destdir;
  return places;
}

// A show this project's Linux player can run: an ELF program with a readable block.
void CheckLinuxShow(const fs::path& show) {
  std::error_code error;
  std::ifstream in(show, std::ios::binary);
  if (!fs::is_regular_file(show, error) || !in) throw authoring::AuthoringError("cannot read show " + show.string());
  char magic[4] = {};
  in.read(magic, 4);
  if (magic[0] == 'M' && magic[1] == 'Z') {
    throw authoring::AuthoringError(show.string() +
                                    " is a Windows screen saver: on Windows right-click it and choose Install");
  }
  if (std::string(magic, 4) != "\177ELF") {
    throw authoring::AuthoringError(show.string() + " is not a Linux show (pack it with the Linux player)");
  }
  const ShowReadResult result = authoring::ReadShowFile(show);
  if (!result.Ok())
    throw authoring::AuthoringError(show.string() + " has no readable show data block: " + result.Reason);
}

struct Hosts {
  bool xscreensaver = false;
  bool mate = false;
};

// Whether a failure says that this user may not write there (the system
// folders, to anyone but root).
bool Denied(const std::error_code& error) {
  return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
         error == std::errc::read_only_file_system;
}

// Writes the new text of ~/.xscreensaver, the old one kept as the backup.
void WriteXScreenSaverFile(const Places& places, const std::string& text, bool existed) {
  fs::perms perms = fs::perms(0644);
  if (existed) {
    perms = fs::status(places.xscreensaver).permissions();
    authoring::ReplaceFile(places.backup, ReadText(places.xscreensaver), perms);
  }
  // A ~/.xscreensaver that links to a file elsewhere (a dotfiles folder) stays a link.
  std::error_code error;
  const fs::path target =
      fs::is_symlink(places.xscreensaver, error) ? fs::canonical(places.xscreensaver) : places.xscreensaver;
  authoring::ReplaceFile(target, text, perms);
}

void InstallXScreenSaver(const Places& places) {
  const bool existed = fs::exists(places.xscreensaver);
  std::string before;
  if (existed) {
    before = ReadText(places.xscreensaver);
  } else {
    for (const fs::path& defaults : kXScreenSaverDefaults) {
      if (fs::is_regular_file(defaults)) {
        before = authoring::XScreenSaverUserFile(ReadText(defaults));
        break;
      }
    }
  }
  const std::string after = authoring::AddXScreenSaverProgram(before, places.Command());
  if (existed && after == before) {
    std::cout << "xscreensaver: already in " << places.xscreensaver.string() << " and selected\n";
    return;
  }
  WriteXScreenSaverFile(places, after, existed);
  std::cout << "xscreensaver: added \"" << places.Command() << "\" to " << places.xscreensaver.string()
            << " and selected it (mode: one)";
  if (existed) std::cout << "; the file before is " << places.backup.string();
  std::cout << "\n";
}

void UninstallXScreenSaver(const Places& places) {
  if (!fs::exists(places.xscreensaver)) return;
  const std::string before = ReadText(places.xscreensaver);
  const std::string after = authoring::RemoveXScreenSaverProgram(before, places.copy.string());
  if (after == before) return;
  WriteXScreenSaverFile(places, after, true);
  std::cout << "xscreensaver: took \"" << places.copy.string() << "\" out of " << places.xscreensaver.string()
            << "; the file before is " << places.backup.string() << "\n";
}

std::string ThemeId(const Places& places) { return "screensavers-" + places.stem; }

void InstallMate(const Places& places) {
  const std::string name = fs::path(places.copy).stem().string() + " (slidesaver)";
  const std::string entry =
      authoring::MateThemeEntry(name, places.MateProgram().string() + " -root", places.MateProgram().string());
  const std::string select =
      "  gsettings set org.mate.screensaver mode single\n"
      "  gsettings set org.mate.screensaver themes \"['" +
      ThemeId(places) + "']\"\n";
  const fs::path entryFile = places.Under(places.MateEntry());
  const fs::path programLink = places.Under(places.MateProgram());

  // The link first, made under a fresh name and renamed over: where this user
  // may not write it, nothing is written there at all.
  std::error_code error;
  fs::create_directories(programLink.parent_path(), error);
  const fs::path fresh = programLink.parent_path() / ("." + places.stem + ".new");
  if (!error) {
    fs::remove(fresh, error);
    fs::create_symlink(places.copy, fresh, error);
  }
  if (!error) fs::rename(fresh, programLink, error);
  if (Denied(error)) {
    authoring::ReplaceFile(places.mateEntryCopy, entry, fs::perms(0644));
    std::cout << "MATE: runs only screen savers in its system folders, which needs root; run:\n"
              << "  sudo install -m 644 " << Quote(places.mateEntryCopy.string()) << " " << Quote(entryFile.string())
              << "\n"
              << "  sudo ln -sfn " << Quote(places.copy.string()) << " " << Quote(programLink.string()) << "\n"
              << "then choose \"" << name << "\" in MATE's screen saver preferences, or:\n"
              << select;
    return;
  }
  if (error) throw authoring::AuthoringError("cannot make the link " + programLink.string() + ": " + error.message());
  fs::create_directories(entryFile.parent_path(), error);
  authoring::ReplaceFile(entryFile, entry, fs::perms(0644));
  std::cout << "MATE: wrote " << entryFile.string() << " and the link " << programLink.string() << "; choose \"" << name
            << "\" in MATE's screen saver preferences, or:\n"
            << select;
}

void UninstallMate(const Places& places) {
  std::error_code error;
  fs::remove(places.mateEntryCopy, error);
  const fs::path entryFile = places.Under(places.MateEntry());
  const fs::path programLink = places.Under(places.MateProgram());
  for (const fs::path& file : {programLink, entryFile}) {
    if (!fs::exists(fs::symlink_status(file))) continue;
    fs::remove(file, error);
    if (Denied(error)) {
      std::cout << "MATE: its theme entry is in its system folders, which needs root; run:\n"
                << "  sudo rm -f " << Quote(entryFile.string()) << " " << Quote(programLink.string()) << "\n";
      return;
    }
    if (error) throw authoring::AuthoringError("cannot remove " + file.string() + ": " + error.message());
    std::cout << "MATE: removed " << file.string() << "\n";
  }
}

Hosts HostsFrom(const CommandLine& line, const Places& places, bool installing) {
  Hosts hosts{line.Flag("--xscreensaver"), line.Flag("--mate")};
  if (hosts.xscreensaver || hosts.mate) return hosts;
  if (!installing) return {true, true};
  hosts.xscreensaver = fs::exists(places.xscreensaver) || OnPath("xscreensaver");
  hosts.mate = fs::is_directory(places.Under(kMatePrograms)) || OnPath("mate-screensaver");
  if (!hosts.xscreensaver && !hosts.mate) {
    throw authoring::AuthoringError(
        "found no screen saver host (xscreensaver or MATE); name one with --xscreensaver or --mate, or on GNOME, "
        "KDE or Wayland have an idle tool such as swayidle run 'SHOW /S'");
  }
  return hosts;
}

CommandLine ParseLine(const std::string& command, const std::vector<std::string>& args) {
  return CommandLine(command, args, {"--destdir"}, {"--xscreensaver", "--mate"});
}

}  // namespace

int InstallCommand(const std::vector<std::string>& args) {
  const CommandLine line = ParseLine("install", args);
  if (line.Help()) {
    std::cout << kInstallHelp;
    return 0;
  }
  const fs::path show = line.Positional(1, "SHOW")[0];
  const Places places = PlacesFor(show, line.Value("--destdir"));
  CheckLinuxShow(show);
  const Hosts hosts = HostsFrom(line, places, true);

  std::error_code error;
  fs::create_directories(places.copy.parent_path(), error);
  if (error)
    throw authoring::AuthoringError("cannot make " + places.copy.parent_path().string() + ": " + error.message());
  // Installing the same show again leaves its copy as it is.
  const std::string bytes = ReadText(show);
  if (!fs::is_regular_file(places.copy, error) || ReadText(places.copy) != bytes) {
    authoring::ReplaceFile(places.copy, bytes, fs::perms(0755));
  }
  std::cout << "installed " << places.copy.string() << "\n";
  if (hosts.xscreensaver) InstallXScreenSaver(places);
  if (hosts.mate) InstallMate(places);
  return 0;
}

int UninstallCommand(const std::vector<std::string>& args) {
  const CommandLine line = ParseLine("uninstall", args);
  if (line.Help()) {
    std::cout << kUninstallHelp;
    return 0;
  }
  const fs::path show = line.Positional(1, "SHOW")[0];
  const Places places = PlacesFor(show, line.Value("--destdir"));
  const Hosts hosts = HostsFrom(line, places, false);
  if (hosts.xscreensaver) UninstallXScreenSaver(places);
  if (hosts.mate) UninstallMate(places);
  // The copy goes when no host runs it any more.
  std::error_code error;
  const bool inXScreenSaver = fs::exists(places.xscreensaver) &&
                              authoring::HasXScreenSaverProgram(ReadText(places.xscreensaver), places.copy.string());
  const bool inMate = fs::exists(fs::symlink_status(places.Under(places.MateProgram())));
  if (inXScreenSaver || inMate) {
    if (fs::exists(places.copy)) {
      std::cout << "kept " << places.copy.string() << ": " << (inXScreenSaver ? "xscreensaver" : "MATE")
                << " still runs it\n";
    }
  } else if (fs::remove(places.copy, error)) {
    std::cout << "removed " << places.copy.string() << "\n";
  }
  return 0;
}

}  // namespace slidesaver::tool
