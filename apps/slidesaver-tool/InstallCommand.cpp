// install / uninstall: a show as the desktop's screen saver. The show is
// copied to the user's data folder (~/.local/share/slidesaver/) and that copy
// is entered into xscreensaver's programs list or as a MATE theme; in both
// hosts it runs as "SHOW -root", drawing into the window the host gives it.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "CommandLine.h"
#include "CommandTables.h"
#include "Commands.h"
#include "IdleInstall.h"
#include "IdleSettings.h"
#include "authoring/AuthoringError.h"
#include "authoring/FileReplacement.h"
#include "authoring/Sha256.h"
#include "authoring/ShowFile.h"
#include "desktop/ScreenSaverHosts.h"

namespace slidesaver::tool {

namespace fs = std::filesystem;

namespace {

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
  fs::path data;           // the tool's folder: ~/.local/share/slidesaver
  fs::path copy;           // the installed show
  fs::path mateEntryCopy;  // the theme entry kept beside it, for the sudo commands
  fs::path xscreensaverChoice;  // xscreensaver's choice before install
  fs::path mateChoice;          // MATE's choice before install
  fs::path xscreensaver;   // ~/.xscreensaver
  fs::path backup;         // ~/.xscreensaver.bak
  fs::path backupDigest;   // the digest of the ~/.xscreensaver.bak the tool wrote
  fs::path ownBackup;      // where the file is kept when ~/.xscreensaver.bak is someone else's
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
  places.data = (data / "slidesaver").lexically_normal();
  const std::string name = InstalledName(show);
  places.copy = places.data / name;
  for (char c : places.copy.string()) {
    if (!PlainPathCharacter(c)) {
      throw authoring::AuthoringError("the installed show's path " + places.copy.string() +
                                      " holds characters a host's command line cannot carry");
    }
  }
  places.stem = "slidesaver-" + fs::path(name).stem().string();
  places.mateEntryCopy = places.data / (places.stem + ".desktop");
  places.xscreensaverChoice = places.data / (places.stem + ".xscreensaver-choice");
  places.mateChoice = places.data / (places.stem + ".mate-choice");
  places.ownBackup = places.data / "xscreensaver.bak";
  places.backupDigest = places.data / "xscreensaver.bak.sha256";
  for (const fs::path& own : {places.mateEntryCopy, places.xscreensaverChoice, places.mateChoice, places.ownBackup,
                              places.backupDigest}) {
    if (own == places.copy) {
      throw UsageError("a show called " + name + " would take the name of a file slidesaver-tool keeps beside it: " +
                       "rename the show");
    }
  }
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
  bool idle = false;
};

// Whether a failure says that this user may not write there (the system
// folders, to anyone but root).
bool Denied(const std::error_code& error) {
  return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
         error == std::errc::read_only_file_system;
}

// Whether this process may write into the folder or file (root may write
// almost anywhere, other users not into the system's folders).
bool MayWrite(const fs::path& path) {
#ifdef _WIN32
  (void)path;
  return true;
#else
  return access(path.c_str(), W_OK) == 0;
#endif
}

// Runs a program found on PATH with the arguments, without a shell; its
// standard output, or none when it cannot be run or fails.
std::optional<std::string> Run(const std::vector<std::string>& command) {
#ifdef _WIN32
  (void)command;
  return std::nullopt;
#else
  int pipe[2];
  if (pipe2(pipe, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe[1]);
  std::string out;
  if (spawned == 0) {
    char buffer[4096];
    for (ssize_t n; (n = read(pipe[0], buffer, sizeof buffer)) != 0;) {
      if (n > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
      } else if (errno != EINTR) {
        break;
      }
    }
  }
  close(pipe[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
#endif
}

// The text of a file; none when it is not a plain file that can be read.
std::optional<std::string> ReadIfThere(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(path, error))) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Digest(const std::string& text) {
  return authoring::Sha256Hex(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// ~/.xscreensaver itself, or the file it links to (a dotfiles folder's).
fs::path UserFileTarget(const Places& places) {
  std::error_code error;
  return fs::is_symlink(places.xscreensaver, error) ? fs::canonical(places.xscreensaver) : places.xscreensaver;
}

// A ~/.xscreensaver that its owner made read-only is theirs to keep as it is.
void RefuseReadOnlyUserFile(const Places& places) {
  std::error_code error;
  if (!fs::exists(places.xscreensaver, error)) return;
  const fs::path target = UserFileTarget(places);
  const fs::file_status status = fs::status(target, error);
  if (error) return;  // reading it says what is wrong
  if ((status.permissions() & fs::perms::owner_write) == fs::perms::none || !MayWrite(target)) {
    throw authoring::AuthoringError(places.xscreensaver.string() +
                                    " is read-only: left as it is; make it writable (chmod u+w) for "
                                    "slidesaver-tool to change it");
  }
}

// Whether the text runs a show installed by this tool (any of them).
bool HoldsInstalledShows(const Places& places, const std::string& text) {
  const std::string folder = places.data.string() + "/";
  for (const std::string& program : desktop::XScreenSaverPrograms(text)) {
    if (program.rfind(folder, 0) == 0) return true;
  }
  return false;
}

// Keeps the user's file before a change: as it was before the first of the
// tool's changes that are still in it. ~/.xscreensaver.bak is written only
// when it is not there or is the one the tool wrote (its digest says so), and
// then only when the file holds none of the tool's shows (it is the user's
// own again) or nothing is kept yet; a ~/.xscreensaver.bak of someone else's
// is left alone and the file kept in the tool's folder instead. Returns where
// it is kept.
fs::path KeepOriginal(const Places& places, const std::string& before, fs::perms perms) {
  std::error_code error;
  const bool backupThere = fs::exists(fs::symlink_status(places.backup, error));
  const std::optional<std::string> digest = ReadIfThere(places.backupDigest);
  const std::optional<std::string> backup = ReadIfThere(places.backup);
  const bool ours = !backupThere || (backup && digest && *digest == Digest(*backup) + "\n");
  const fs::path keep = ours ? places.backup : places.ownBackup;
  const std::optional<std::string> kept = ours ? backup : ReadIfThere(places.ownBackup);
  if (kept && (*kept == before || HoldsInstalledShows(places, before))) return keep;
  authoring::ReplaceFile(keep, before, perms);
  if (ours) authoring::ReplaceFile(places.backupDigest, Digest(before) + "\n", fs::perms(0644));
  return keep;
}

// Writes the new text of ~/.xscreensaver, the user's file kept; says where.
fs::path WriteXScreenSaverFile(const Places& places, const std::string& before, const std::string& text,
                               bool existed) {
  fs::perms perms = fs::perms(0644);
  fs::path kept;
  const fs::path target = UserFileTarget(places);
  if (existed) {
    perms = fs::status(target).permissions();
    kept = KeepOriginal(places, before, perms);
  }
  // A ~/.xscreensaver that links to a file elsewhere stays a link.
  authoring::ReplaceFile(target, text, perms);
  return kept;
}

// What xscreensaver's cycle means for a show, with the file's own value.
std::string CycleNote(const std::string& file) {
  const std::optional<std::string> cycle = desktop::XScreenSaverValue(file, "cycle");
  return "xscreensaver: it ends the show and starts it again every 'cycle' (" +
         (cycle ? cycle->empty() ? std::string("empty") : *cycle : std::string("10 minutes by default")) +
         " in " + "~/.xscreensaver); each start goes on from the slide after the last one shown\n";
}

void InstallXScreenSaver(const Places& places) {
  const bool existed = fs::exists(places.xscreensaver);
  std::string before;
  if (existed) {
    before = ReadText(places.xscreensaver);
  } else {
    for (const fs::path& defaults : kXScreenSaverDefaults) {
      if (fs::is_regular_file(defaults)) {
        before = desktop::XScreenSaverUserFile(ReadText(defaults));
        break;
      }
    }
  }
  const std::string after = desktop::AddXScreenSaverProgram(before, places.Command());
  if (existed && after == before) {
    std::cout << "xscreensaver: already in " << places.xscreensaver.string() << " and selected\n" << CycleNote(after);
    return;
  }
  // The choice this replaces, for uninstall to put back (not when the show is
  // already the choice: the record from then holds the user's).
  if (!desktop::XScreenSaverSelects(before, places.copy.string())) {
    authoring::ReplaceFile(places.xscreensaverChoice,
                           desktop::XScreenSaverSelectionRecord(
                               places.copy.string(), desktop::XScreenSaverSelectionOf(before)),
                           fs::perms(0644));
  }
  const fs::path kept = WriteXScreenSaverFile(places, before, after, existed);
  std::cout << "xscreensaver: added \"" << places.Command() << "\" to " << places.xscreensaver.string()
            << " and selected it (mode: one)";
  if (!kept.empty()) std::cout << "; the file as it was before slidesaver-tool changed it is " << kept.string();
  std::cout << "\n" << CycleNote(after);
}

// Shows installed on top of this one kept it as the choice they replaced:
// they take over the choice this one kept, so that the user's comes back
// whichever goes last.
void HandOverChoice(const Places& places, const std::optional<desktop::XScreenSaverSelection>& previous) {
  if (!previous) return;
  std::error_code error;
  for (fs::directory_iterator it(places.data, error), end; !error && it != end; it.increment(error)) {
    const fs::path record = it->path();
    if (record == places.xscreensaverChoice || record.extension() != ".xscreensaver-choice") continue;
    const std::optional<std::string> text = ReadIfThere(record);
    const std::optional<std::string> program = text ? desktop::XScreenSaverSelectionRecordProgram(*text) : std::nullopt;
    const std::optional<desktop::XScreenSaverSelection> kept =
        program ? desktop::ReadXScreenSaverSelectionRecord(*text, *program) : std::nullopt;
    if (kept && desktop::XScreenSaverEntryProgram(kept->entry) == places.copy.string()) {
      authoring::ReplaceFile(record, desktop::XScreenSaverSelectionRecord(*program, *previous), fs::perms(0644));
    }
  }
}

void UninstallXScreenSaver(const Places& places) {
  if (!fs::exists(places.xscreensaver)) return;
  const std::string before = ReadText(places.xscreensaver);
  const std::string program = places.copy.string();
  const std::optional<std::string> record = ReadIfThere(places.xscreensaverChoice);
  const std::optional<desktop::XScreenSaverSelection> previous =
      record ? desktop::ReadXScreenSaverSelectionRecord(*record, program) : std::nullopt;
  const std::string after = desktop::RemoveXScreenSaverProgram(before, program, previous);
  if (after == before) return;
  const fs::path kept = WriteXScreenSaverFile(places, before, after, true);
  HandOverChoice(places, previous);
  std::error_code error;
  fs::remove(places.xscreensaverChoice, error);
  std::cout << "xscreensaver: took \"" << program << "\" out of " << places.xscreensaver.string()
            << "; the file as it was before slidesaver-tool changed it is " << kept.string() << "\n";
  if (desktop::XScreenSaverSelects(before, program)) {
    const desktop::XScreenSaverSelection now = desktop::XScreenSaverSelectionOf(after);
    std::cout << "xscreensaver: " << (previous && now.mode == previous->mode ? "back to the choice before install"
                                                                              : "no choice from before install to "
                                                                                "put back")
              << ": mode: " << now.mode.value_or("(none)") << ", selected: " << now.selected.value_or("(none)")
              << "\n";
  }
}

std::string ThemeId(const Places& places) { return "screensavers-" + places.stem; }

constexpr const char* kMateSchema = "org.mate.screensaver";

// MATE's current choice, as this user's gsettings says it; none when it cannot.
std::optional<desktop::MateChoice> CurrentMateChoice() {
  const std::optional<std::string> mode = Run({"gsettings", "get", kMateSchema, "mode"});
  const std::optional<std::string> themes = Run({"gsettings", "get", kMateSchema, "themes"});
  if (!mode || !themes) return std::nullopt;
  auto line = [](std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  };
  return desktop::MateChoiceFrom(line(*mode), line(*themes));
}

bool ChoosesTheme(const desktop::MateChoice& choice, const std::string& theme) {
  const auto themes = desktop::MateThemes(choice.themes);
  return themes && std::find(themes->begin(), themes->end(), theme) != themes->end();
}

// The gsettings commands that make a choice; none for a choice not kept: then
// the keys go back to MATE's defaults.
std::vector<std::vector<std::string>> MateChoiceCommands(const std::optional<desktop::MateChoice>& choice) {
  if (!choice) return {{"gsettings", "reset", kMateSchema, "mode"}, {"gsettings", "reset", kMateSchema, "themes"}};
  return {{"gsettings", "set", kMateSchema, "mode", choice->mode.substr(1, choice->mode.size() - 2)},
          {"gsettings", "set", kMateSchema, "themes", choice->themes}};
}

// A command as a line to type: the words that need it in double quotes (the
// choice's words hold no character that is special inside them).
std::string CommandLineText(const std::vector<std::string>& command) {
  std::string text = " ";
  for (const std::string& word : command) {
    const bool plain = std::all_of(word.begin(), word.end(), PlainPathCharacter);
    text += " " + (plain ? word : "\"" + word + "\"");
  }
  return text + "\n";
}

void InstallMate(const Places& places, const std::string& bytes) {
  const std::string name = fs::path(places.copy).stem().string() + " (slidesaver)";
  const std::string entry =
      desktop::MateThemeEntry(name, places.MateProgram().string() + " -root", places.MateProgram().string());
  const desktop::MateChoice ours{"'single'", "['" + ThemeId(places) + "']"};
  std::string select;
  for (const auto& command : MateChoiceCommands(ours)) select += CommandLineText(command);
  const fs::path entryFile = places.Under(places.MateEntry());
  const fs::path program = places.Under(places.MateProgram());

  // MATE's choice before, for uninstall to put back (not when it is this show already).
  if (const std::optional<desktop::MateChoice> current = CurrentMateChoice();
      current && !ChoosesTheme(*current, ThemeId(places))) {
    authoring::ReplaceFile(places.mateChoice, desktop::MateChoiceRecord(*current), fs::perms(0644));
  }

  // Where this user may not write MATE's folders, nothing is written there at all.
  std::error_code programError;
  std::error_code entryError;
  fs::create_directories(program.parent_path(), programError);
  fs::create_directories(entryFile.parent_path(), entryError);
  const bool denied = Denied(programError) || Denied(entryError) ||
                      (!programError && !MayWrite(program.parent_path())) ||
                      (!entryError && !MayWrite(entryFile.parent_path()));
  if (denied) {
    authoring::ReplaceFile(places.mateEntryCopy, entry, fs::perms(0644));
    std::cout << "MATE: runs only screen savers in its system folders, which needs root; run:\n"
              << "  sudo install -D -o root -g root -m 755 " << Quote(places.copy.string()) << " "
              << Quote(program.string()) << "\n"
              << "  sudo install -D -o root -g root -m 644 " << Quote(places.mateEntryCopy.string()) << " "
              << Quote(entryFile.string()) << "\n"
              << "(every user of this machine gets the theme, so its program is a copy of the show that only root "
                 "may change; install the show again after changing it)\n"
              << "then choose \"" << name << "\" in MATE's screen saver preferences, or:\n"
              << select;
    return;
  }
  for (const std::error_code& error : {programError, entryError}) {
    if (error) throw authoring::AuthoringError("cannot make MATE's folders: " + error.message());
  }
  // A copy of root's, not a link to the user's file: every user runs it.
  authoring::ReplaceFile(program, bytes, fs::perms(0755));
  authoring::ReplaceFile(entryFile, entry, fs::perms(0644));
  std::cout << "MATE: wrote " << entryFile.string() << " and its program " << program.string()
            << " (a copy of the show); choose \"" << name << "\" in MATE's screen saver preferences, or:\n"
            << select;
}

// Puts back MATE's choice from before install while MATE still has this
// show's theme chosen: done when the tool may write MATE's folders (root),
// else printed.
void RestoreMateChoice(const Places& places, bool doIt) {
  const std::optional<std::string> record = ReadIfThere(places.mateChoice);
  const std::optional<desktop::MateChoice> previous =
      record ? desktop::ReadMateChoiceRecord(*record) : std::nullopt;
  const std::optional<desktop::MateChoice> current = CurrentMateChoice();
  std::error_code error;
  fs::remove(places.mateChoice, error);
  if (current ? !ChoosesTheme(*current, ThemeId(places)) : !previous) return;
  const auto commands = MateChoiceCommands(previous);
  const char* what = previous ? "the choice from before install" : "its default choice (none was kept at install)";
  if (doIt && current) {
    bool done = true;
    for (const auto& command : commands) done = done && Run(command).has_value();
    if (done) {
      std::cout << "MATE: screen saver back to " << what << "\n";
      return;
    }
  }
  std::cout << "MATE: put its screen saver back to " << what << ":\n";
  for (const auto& command : commands) std::cout << CommandLineText(command);
}

void UninstallMate(const Places& places) {
  std::error_code error;
  fs::remove(places.mateEntryCopy, error);
  const fs::path entryFile = places.Under(places.MateEntry());
  const fs::path program = places.Under(places.MateProgram());
  bool denied = false;
  for (const fs::path& file : {program, entryFile}) {
    if (!fs::exists(fs::symlink_status(file))) continue;
    fs::remove(file, error);
    if (Denied(error)) {
      std::cout << "MATE: its theme entry is in its system folders, which needs root; run:\n"
                << "  sudo rm -f " << Quote(entryFile.string()) << " " << Quote(program.string()) << "\n";
      denied = true;
      break;
    }
    if (error) throw authoring::AuthoringError("cannot remove " + file.string() + ": " + error.message());
    std::cout << "MATE: removed " << file.string() << "\n";
  }
  const bool mayWrite = MayWrite(program.parent_path()) && MayWrite(entryFile.parent_path());
  RestoreMateChoice(places, !denied && mayWrite);
}

Hosts HostsFrom(const CommandLine& line, const Places& places, bool installing) {
  Hosts hosts{line.Flag("--xscreensaver"), line.Flag("--mate"), line.Flag("--idle")};
  if (hosts.xscreensaver || hosts.mate || hosts.idle) return hosts;
  if (!installing) return {true, true, true};
  hosts.xscreensaver = fs::exists(places.xscreensaver) || OnPath("xscreensaver");
  hosts.mate = fs::is_directory(places.Under(kMatePrograms)) || OnPath("mate-screensaver");
  if (!hosts.xscreensaver && !hosts.mate) {
    throw authoring::AuthoringError(
        "found no screen saver host (xscreensaver or MATE); name one with --xscreensaver or --mate, or on GNOME, "
        "KDE or Wayland use --idle (a watcher that starts 'SHOW /S' when the session is idle)");
  }
  return hosts;
}

}  // namespace

int InstallCommand(const std::vector<std::string>& args) {
  const CommandLine line(kInstallSyntax, args);
  if (line.Help()) {
    std::cout << HelpText(kInstallSyntax);
    return 0;
  }
  const fs::path show = line.Positional(1, "SHOW")[0];
  const Places places = PlacesFor(show, line.Value("--destdir"));
  CheckLinuxShow(show);
  const Hosts hosts = HostsFrom(line, places, true);
  const std::string minutes = line.Value("--after").value_or(std::to_string(idle::kDefaultIdleMinutes));
  if (line.Value("--after") && !hosts.idle) throw UsageError("--after is the idle watcher's: give it with --idle");
  if (!idle::ParseIdleMinutes(minutes)) {
    throw UsageError("--after takes minutes, from a second's worth to a week's (10, 2.5, 0.05): not '" + minutes + "'");
  }
  if (hosts.xscreensaver) RefuseReadOnlyUserFile(places);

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
  if (hosts.mate) InstallMate(places, bytes);
  if (hosts.idle) InstallIdleWatcher(places.copy, minutes);
  return 0;
}

int UninstallCommand(const std::vector<std::string>& args) {
  const CommandLine line(kUninstallSyntax, args);
  if (line.Help()) {
    std::cout << HelpText(kUninstallSyntax);
    return 0;
  }
  const fs::path show = line.Positional(1, "SHOW")[0];
  const Places places = PlacesFor(show, line.Value("--destdir"));
  const Hosts hosts = HostsFrom(line, places, false);
  const auto inXScreenSaver = [&places] {
    return fs::exists(places.xscreensaver) &&
           desktop::HasXScreenSaverProgram(ReadText(places.xscreensaver), places.copy.string());
  };
  if (hosts.xscreensaver && inXScreenSaver()) RefuseReadOnlyUserFile(places);
  if (hosts.xscreensaver) UninstallXScreenSaver(places);
  if (hosts.mate) UninstallMate(places);
  if (hosts.idle) UninstallIdleWatcher(places.copy);
  // The copy goes when no host runs it any more (MATE runs a copy of its own;
  // an older install linked to this one).
  std::error_code error;
  const fs::path mateProgram = places.Under(places.MateProgram());
  const bool inMate = fs::is_symlink(mateProgram, error) && fs::read_symlink(mateProgram, error) == places.copy;
  const bool runByXScreenSaver = inXScreenSaver();
  const bool runByIdle = IdleWatcherInstalled(places.copy);
  if (runByXScreenSaver || inMate || runByIdle) {
    if (fs::exists(places.copy)) {
      std::cout << "kept " << places.copy.string() << ": "
                << (runByXScreenSaver ? "xscreensaver" : inMate ? "MATE" : "the idle watcher") << " still runs it\n";
    }
  } else if (fs::remove(places.copy, error)) {
    std::cout << "removed " << places.copy.string() << "\n";
  }
  return 0;
}

}  // namespace slidesaver::tool
