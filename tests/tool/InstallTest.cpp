// Installing a show as the desktop's screen saver: the edits of
// ~/.xscreensaver and MATE's theme entry, and slidesaver-tool install /
// uninstall run in a scratch HOME.
#include <gtest/gtest.h>

#include <algorithm>

#include "PictureEncoders.h"
#include "PictureMakers.h"
#include "ScreenSaverHosts.h"
#include "ShowFile.h"
#include "ToolTestSupport.h"

namespace slidesaver::tooltest {
namespace {

using authoring::AddXScreenSaverProgram;
using authoring::RemoveXScreenSaverProgram;

// A user's file as xscreensaver-settings writes one, shortened.
const std::string kUserFile =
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

std::string ProgramsOf(const std::string& file) {
  const auto begin = file.find("programs:");
  return begin == std::string::npos ? "" : file.substr(begin, file.find("\n\n", begin) - begin);
}

// Every line outside the programs list, mode and selected.
std::string OtherSettings(const std::string& file) {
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

TEST(XScreenSaverFile, AddAppendsSelectsAndLeavesTheRestAlone) {
  const std::string after = AddXScreenSaverProgram(kUserFile, "/home/u/.local/share/slidesaver/a.scr -root");
  EXPECT_EQ(OtherSettings(after), OtherSettings(kUserFile));
  EXPECT_NE(after.find("mode:\t\tone\n"), std::string::npos) << after;
  EXPECT_NE(after.find("selected:\t\t4\n"), std::string::npos) << after;  // after the 4 entries before it
  EXPECT_TRUE(authoring::HasXScreenSaverProgram(after, "/home/u/.local/share/slidesaver/a.scr"));
  // The entries before it keep their text (the one of two lines joined), in order.
  const std::string programs = ProgramsOf(after);
  std::size_t at = 0;
  for (const char* entry :
       {"maze -root", "- GL: \t\t\t\tsuperquadrics -root", "\"Pretty\"  flame -root         -delay 5", "qix -root",
        "/home/u/.local/share/slidesaver/a.scr -root"}) {
    const auto found = programs.find(entry, at);
    ASSERT_NE(found, std::string::npos) << entry << "\n" << programs;
    at = found;
  }
  // Every entry but the last continues the resource: its line ends in \n\, the last one's in \n.
  std::size_t continued = 0;
  for (auto found = programs.find("\\n\\\n"); found != std::string::npos; found = programs.find("\\n\\\n", found + 1)) {
    ++continued;
  }
  EXPECT_EQ(continued, 4u) << programs;
  EXPECT_EQ(programs.substr(programs.size() - 2), "\\n") << programs;
  EXPECT_EQ(AddXScreenSaverProgram(after, "/home/u/.local/share/slidesaver/a.scr -root"), after);
}

TEST(XScreenSaverFile, AddFindsTheProgramHoweverItsEntryIsWritten) {
  struct Case {
    const char* entry;    // already in the list, as the second of two
    const char* command;  // being added
  };
  for (const Case& c :
       {Case{"/s/a.scr -root", "/s/a.scr -root"}, Case{"- /s/a.scr -root", "/s/a.scr -root"},
        Case{"GL: /s/a.scr --root", "/s/a.scr -root"}, Case{"\"My show\" /s/a.scr", "/s/a.scr -root"}}) {
    const std::string file =
        std::string("mode:\t\tone\nselected:\t0\nprograms:\t\\\n  maze -root \\n\\\n  ") + c.entry + " \\n\n";
    const std::string after = AddXScreenSaverProgram(file, c.command);
    EXPECT_EQ(ProgramsOf(after), ProgramsOf(file)) << c.entry;
    EXPECT_NE(after.find("selected:\t\t1\n"), std::string::npos) << c.entry << "\n" << after;
  }
}

TEST(XScreenSaverFile, AddToAFileWithoutAList) {
  for (const std::string& file : {std::string(), std::string("timeout:\t0:05:00\n")}) {
    const std::string after = AddXScreenSaverProgram(file, "/s/a.scr -root");
    EXPECT_EQ(after.rfind(file, 0), 0u) << after;
    EXPECT_TRUE(authoring::HasXScreenSaverProgram(after, "/s/a.scr"));
    EXPECT_NE(after.find("mode:\t\tone\n"), std::string::npos) << after;
    EXPECT_NE(after.find("selected:\t\t0\n"), std::string::npos) << after;
  }
}

TEST(XScreenSaverFile, RemoveKeepsTheSelectionOnTheSameEntry) {
  struct Case {
    const char* selected;
    int ours;  // index of our entry among the four others
    const char* mode;
    const char* selectedAfter;
  };
  for (const Case& c :
       {Case{"3", 1, "one", "2"}, Case{"1", 1, "random", "0"}, Case{"0", 1, "one", "0"}, Case{"2", 4, "one", "2"}}) {
    std::vector<std::string> entries{"maze -root", "- GL: superquadrics -root", "flame -root", "qix -root"};
    entries.insert(entries.begin() + c.ours, "/s/a.scr -root");
    std::string file = std::string("timeout:\t0:07:00\nmode:\t\tone\nselected:\t") + c.selected + "\nprograms:\t\\\n";
    for (std::size_t i = 0; i < entries.size(); ++i)
      file += "\t" + entries[i] + (i + 1 < entries.size() ? " \\n\\\n" : " \\n\n");
    const std::string after = RemoveXScreenSaverProgram(file, "/s/a.scr");
    EXPECT_FALSE(authoring::HasXScreenSaverProgram(after, "/s/a.scr"));
    EXPECT_NE(after.find(std::string("mode:\t\t") + c.mode + "\n"), std::string::npos) << after;
    EXPECT_NE(after.find(std::string("selected:\t") + (std::string(c.selectedAfter) == c.selected ? "" : "\t") +
                         c.selectedAfter + "\n"),
              std::string::npos)
        << after;
    for (const char* other : {"maze -root", "- GL: superquadrics -root", "flame -root", "qix -root"}) {
      EXPECT_NE(after.find(other), std::string::npos) << other;
    }
    EXPECT_EQ(after.rfind("timeout:\t0:07:00\n", 0), 0u);
  }
  EXPECT_EQ(RemoveXScreenSaverProgram(kUserFile, "/s/a.scr"), kUserFile);
  // Only its own program: an entry that merely mentions it stays.
  const std::string mention = "programs:\t\\\n  xterm -e /s/a.scr \\n\n";
  EXPECT_EQ(RemoveXScreenSaverProgram(mention, "/s/a.scr"), mention);
}

TEST(XScreenSaverFile, UserFileFromAppDefaultsHoldsTheDaemonsSettings) {
  const std::string appDefaults =
      "#error Do not run app-defaults files through xrdb!\n"
      "! a comment: with a colon\n"
      "*mode:\t\t\trandom\n"
      "*timeout:\t\t0:10:00\n"
      "XScreenSaver.pointerHysteresis:\t\t10\n"
      "*loadURL: x-www-browser '%s' \\n\\\n"
      "\t\t    x-terminal-emulator -e man\n"
      "*Dialog.headingFont:\tsans-serif bold 16\n"
      "*default.Dialog.foreground:\t#000000\n"
      "XScreenSaver.Dialog.background:\t#E6E6E6\n"
      "*programs:\t\t\t\t\t\t\t\t      \\\n"
      "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
      "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\n";
  const std::string user = authoring::XScreenSaverUserFile(appDefaults);
  for (const char* kept : {"\nmode:\t\t\trandom\n", "\ntimeout:\t\t0:10:00\n", "\npointerHysteresis:\t\t10\n",
                           "\nloadURL: x-www-browser '%s' \\n\\\n\t\t    x-terminal-emulator -e man\n",
                           "\nprograms:\t\t\t\t\t\t\t\t      \\\n\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
                           "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\n"}) {
    EXPECT_NE(user.find(kept), std::string::npos) << kept << "\n--\n" << user;
  }
  for (const char* dropped : {"#error", "a comment", "Dialog", "#000000"}) {
    EXPECT_EQ(user.find(dropped), std::string::npos) << dropped;
  }
  // The system's list, then the show, selected by its index.
  const std::string after = AddXScreenSaverProgram(user, "/s/a.scr -root");
  EXPECT_NE(after.find("mode:\t\tone\nselected:\t\t2\n"), std::string::npos) << after;
}

TEST(MateTheme, EntryNamesItsProgram) {
  const std::string entry =
      authoring::MateThemeEntry("show (slidesaver)", "/usr/lib/m/slidesaver-show -root", "/usr/lib/m/slidesaver-show");
  EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
  for (const char* line :
       {"\nType=Application\n", "\nName=show (slidesaver)\n", "\nExec=/usr/lib/m/slidesaver-show -root\n",
        "\nTryExec=/usr/lib/m/slidesaver-show\n", "\nCategories=Screensaver;\n"}) {
    EXPECT_NE(entry.find(line), std::string::npos) << line;
  }
}

// slidesaver-tool install / uninstall in a scratch HOME, with a stand-in
// Linux player (the ELF magic is what the tool looks at) and a Windows one.
class InstallCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(Home());
    fs::create_directory(dir_ / "bin");
    ShowData show;
    show.PictureWidth = 64;
    show.PictureHeight = 48;
    show.SlideCount = 1;
    SlideInfo slide;
    slide.FileName = "a.png";
    slide.ShowTime = 1000;
    const auto png = authoring::EncodePng(authoring::SolidPicture(8, 8, MakePixel(255, 0, 0)));
    slide.FileData.assign(png.begin(), png.end());
    show.Slides.push_back(slide);
    WriteFileBytes(dir_ / "linux-player", std::string("\177ELF\2\1\1\0 stands for the player", 30));
    WriteFileBytes(dir_ / "windows-player", std::string("MZ\x90\0 stands for the .scr", 22));
    fs::permissions(dir_ / "linux-player", fs::perms(0700), fs::perm_options::replace);
    authoring::WriteShowFile(dir_ / "linux-player", show, dir_ / "my show.scr");
    authoring::WriteShowFile(dir_ / "windows-player", show, dir_ / "windows.scr");
  }

  fs::path Home() const { return dir_ / "home"; }
  fs::path Copy() const { return Home() / ".local/share/slidesaver/my_show.scr"; }
  fs::path UserFile() const { return Home() / ".xscreensaver"; }
  fs::path Dest() const { return dir_ / "dest"; }
  fs::path MateEntry() const { return Dest() / "usr/share/applications/screensavers/slidesaver-my_show.desktop"; }
  fs::path MateLink() const { return Dest() / "usr/lib/mate-screensaver/mate-screensaver/slidesaver-my_show"; }

  // The tool with HOME in the scratch directory and PATH without any host.
  ToolRun Tool(const std::string& arguments) {
    return RunTool(arguments,
                   "-u XDG_DATA_HOME HOME=" + Quote(Home().string()) + " PATH=" + Quote((dir_ / "bin").string()));
  }
  ToolRun Install(const std::string& options) {
    return Tool("install " + Quote((dir_ / "my show.scr").string()) + options);
  }

  ScratchDir dir_;
};

TEST_F(InstallCommandTest, XScreenSaverInstallCopiesAddsAndIsIdempotent) {
  const ToolRun first = Install(" --xscreensaver");
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(ReadFileBytes(Copy()), ReadFileBytes(dir_ / "my show.scr"));
  EXPECT_EQ(fs::status(Copy()).permissions() & fs::perms::mask, fs::perms(0755));
  const std::string made = ReadFileBytes(UserFile());
  EXPECT_TRUE(authoring::HasXScreenSaverProgram(made, Copy().string())) << made;
  EXPECT_NE(made.find(Copy().string() + " -root"), std::string::npos);
  EXPECT_FALSE(fs::exists(Home() / ".xscreensaver.bak"));  // nothing was there to keep
  if (fs::exists("/etc/X11/app-defaults/XScreenSaver")) {
    EXPECT_TRUE(authoring::HasXScreenSaverProgram(made, "maze")) << "the system's list comes first";
  }

  const auto madeTime = fs::last_write_time(UserFile());
  const auto copyTime = fs::last_write_time(Copy());
  // ~/.xscreensaver exists, MATE does not (not under the destdir, not on PATH): xscreensaver is chosen.
  const ToolRun second = Install(" --destdir " + Quote(Dest().string()));
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(ReadFileBytes(UserFile()), made);
  EXPECT_EQ(fs::last_write_time(UserFile()), madeTime);
  EXPECT_EQ(fs::last_write_time(Copy()), copyTime);
  EXPECT_FALSE(fs::exists(Home() / ".xscreensaver.bak"));
  EXPECT_FALSE(fs::exists(Dest()));
}

TEST_F(InstallCommandTest, XScreenSaverKeepsTheUsersFileAndABackup) {
  WriteFileBytes(UserFile(), kUserFile);
  fs::permissions(UserFile(), fs::perms(0600), fs::perm_options::replace);
  const ToolRun install = Install(" --xscreensaver");
  ASSERT_EQ(install.exitCode, 0) << install.err;
  const std::string installed = ReadFileBytes(UserFile());
  EXPECT_EQ(OtherSettings(installed), OtherSettings(kUserFile));
  EXPECT_EQ(ReadFileBytes(Home() / ".xscreensaver.bak"), kUserFile);
  EXPECT_EQ(fs::status(UserFile()).permissions() & fs::perms::mask, fs::perms(0600));

  const ToolRun uninstall = Tool("uninstall 'my show.scr' --xscreensaver");
  ASSERT_EQ(uninstall.exitCode, 0) << uninstall.err;
  const std::string after = ReadFileBytes(UserFile());
  EXPECT_FALSE(authoring::HasXScreenSaverProgram(after, Copy().string()));
  EXPECT_EQ(OtherSettings(after), OtherSettings(kUserFile));
  EXPECT_EQ(ReadFileBytes(Home() / ".xscreensaver.bak"), installed);
  EXPECT_FALSE(fs::exists(Copy()));
  EXPECT_TRUE(fs::exists(dir_ / "my show.scr"));
}

TEST_F(InstallCommandTest, XScreenSaverFileThatIsALinkStaysOne) {
  fs::create_directory(dir_ / "dotfiles");
  WriteFileBytes(dir_ / "dotfiles/xscreensaver", kUserFile);
  fs::create_symlink(dir_ / "dotfiles/xscreensaver", UserFile());
  const ToolRun install = Install(" --xscreensaver");
  ASSERT_EQ(install.exitCode, 0) << install.err;
  EXPECT_TRUE(fs::is_symlink(UserFile()));
  EXPECT_TRUE(authoring::HasXScreenSaverProgram(ReadFileBytes(dir_ / "dotfiles/xscreensaver"), Copy().string()));
  EXPECT_EQ(ReadFileBytes(Home() / ".xscreensaver.bak"), kUserFile);
}

TEST_F(InstallCommandTest, RefusesWhatIsNotALinuxShow) {
  WriteFileBytes(dir_ / "plain.scr", std::string("\177ELF but no show block at its end"));
  WriteFileBytes(UserFile(), kUserFile);
  struct Case {
    std::string file;
    std::string says;
  };
  for (const Case& c :
       {Case{"windows.scr", "is a Windows screen saver: on Windows right-click it and choose Install"},
        Case{"plain.scr", "has no readable show data block"}, Case{"missing.scr", "cannot read show"}}) {
    const ToolRun run = Tool("install " + Quote((dir_ / c.file).string()) + " --xscreensaver --mate --destdir " +
                             Quote(Dest().string()));
    EXPECT_EQ(run.exitCode, 1) << c.file;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  EXPECT_EQ(ReadFileBytes(UserFile()), kUserFile);
  EXPECT_FALSE(fs::exists(Home() / ".local"));
  EXPECT_FALSE(fs::exists(Dest()));
}

TEST_F(InstallCommandTest, NoHostFoundSaysWhatToDo) {
  const ToolRun run = Install(" --destdir " + Quote(Dest().string()));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("found no screen saver host"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("/S"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(Copy()));
}

TEST_F(InstallCommandTest, MateThemeAndLinkUnderDestdir) {
  const ToolRun install = Install(" --mate --destdir " + Quote(Dest().string()));
  ASSERT_EQ(install.exitCode, 0) << install.err;
  EXPECT_EQ(fs::read_symlink(MateLink()), Copy());
  const std::string entry = ReadFileBytes(MateEntry());
  EXPECT_NE(entry.find("\nExec=/usr/lib/mate-screensaver/mate-screensaver/slidesaver-my_show -root\n"),
            std::string::npos)
      << entry;
  EXPECT_NE(install.out.find("themes \"['screensavers-slidesaver-my_show']\""), std::string::npos) << install.out;
  EXPECT_FALSE(fs::exists(UserFile()));
  if (std::system("command -v desktop-file-validate >/dev/null") == 0) {
    EXPECT_EQ(std::system(("desktop-file-validate --no-hints " + Quote(MateEntry().string())).c_str()), 0);
  }

  // Taken out of xscreensaver only, MATE still runs the copy; then both.
  WriteFileBytes(UserFile(), AddXScreenSaverProgram(kUserFile, Copy().string() + " -root"));
  ToolRun uninstall = Tool("uninstall 'my show.scr' --xscreensaver --destdir " + Quote(Dest().string()));
  ASSERT_EQ(uninstall.exitCode, 0) << uninstall.err;
  EXPECT_TRUE(fs::exists(Copy())) << uninstall.out;
  EXPECT_TRUE(fs::exists(MateEntry()));
  uninstall = Tool("uninstall 'my show.scr' --destdir " + Quote(Dest().string()));
  ASSERT_EQ(uninstall.exitCode, 0) << uninstall.err;
  EXPECT_FALSE(fs::exists(fs::symlink_status(MateLink())));
  EXPECT_FALSE(fs::exists(MateEntry()));
  EXPECT_FALSE(fs::exists(Copy()));
}

// As a user other than root the system folders are not written: the tool
// says which commands to run instead.
TEST_F(InstallCommandTest, MateAsAUserPrintsTheCommands) {
  if (std::system("test \"$(id -u)\" = 0 && command -v setpriv >/dev/null") != 0)
    GTEST_SKIP() << "needs root and setpriv";
  fs::permissions(dir_.Path(), fs::perms(0755), fs::perm_options::replace);
  fs::permissions(dir_ / "my show.scr", fs::perms(0755), fs::perm_options::replace);
  ASSERT_EQ(std::system(("chown -R 65534:65534 " + Quote(Home().string())).c_str()), 0);
  const ToolRun run = RunTool(
      "install " + Quote((dir_ / "my show.scr").string()) + " --mate",
      "-u XDG_DATA_HOME HOME=" + Quote(Home().string()) + " setpriv --reuid=65534 --regid=65534 --clear-groups");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const fs::path entryCopy = Home() / ".local/share/slidesaver/slidesaver-my_show.desktop";
  EXPECT_NE(run.out.find("sudo install -m 644 '" + entryCopy.string() +
                         "' '/usr/share/applications/screensavers/slidesaver-my_show.desktop'"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("sudo ln -sfn '" + Copy().string() +
                         "' '/usr/lib/mate-screensaver/mate-screensaver/slidesaver-my_show'"),
            std::string::npos)
      << run.out;
  EXPECT_NE(ReadFileBytes(entryCopy).find("Exec=/usr/lib/mate-screensaver/mate-screensaver/slidesaver-my_show -root"),
            std::string::npos);
  EXPECT_FALSE(fs::exists("/usr/share/applications/screensavers/slidesaver-my_show.desktop"));
}

}  // namespace
}  // namespace slidesaver::tooltest
