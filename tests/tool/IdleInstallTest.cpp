// install --idle / uninstall: the idle time, the systemd user unit or the
// autostart entry that starts the watcher, and the user's own files beside
// them, with the tool run in a scratch HOME.
#include <gtest/gtest.h>

#include "authoring/IdleService.h"
#include "IdleSettings.h"
#include "authoring/pictures/PictureEncoders.h"
#include "authoring/content/PictureMakers.h"
#include "authoring/ShowFile.h"
#include "ToolTestSupport.h"

namespace slidesaver::tooltest {
namespace {

// A minutes text becomes whole milliseconds, or nothing when it is malformed or out of range. The
// fraction is rounded before the lower bound is applied: "0.01666" is 999.6 ms, becomes 1000 and
// passes, while "0.0166" is 996 ms and is refused. The upper bound is inclusive: "10080" is
// exactly a week, and "10080.001" is 60 ms more.
TEST(IdleMinutes, WholeAndFractionalMinutesWithinASecondAndAWeek) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> ms;
  };
  // Digits are needed on both sides of the point; signs, exponents and blanks are refused, not
  // skipped. The two long texts at the end must come back as nothing instead of wrapping around,
  // even 0.999…, whose value alone would be in range.
  for (const Case& c : {Case{"10", 600'000}, Case{"1", 60'000}, Case{"2.5", 150'000}, Case{"0.05", 3'000},
                        Case{"0.017", 1'020}, Case{"0.0167", 1'002}, Case{"0.01666", 1'000}, Case{"0.0166", std::nullopt},
                        Case{"10080", 604'800'000}, Case{"10080.001", std::nullopt}, Case{"0", std::nullopt},
                        Case{"", std::nullopt}, Case{".5", std::nullopt}, Case{"5.", std::nullopt},
                        Case{"-1", std::nullopt}, Case{"+1", std::nullopt}, Case{"1e3", std::nullopt},
                        Case{" 1", std::nullopt}, Case{"1 ", std::nullopt}, Case{"1.2.3", std::nullopt},
                        Case{"9999999", std::nullopt}, Case{"0.0000001", std::nullopt},
                        Case{"99999999999999999999999", std::nullopt}, Case{"0.99999999999999999999", std::nullopt}}) {
    // Quotes around the text keep the empty case and those with a blank readable in a failure
    // message.
    EXPECT_EQ(idle::ParseIdleMinutes(c.text), c.ms) << '"' << c.text << '"';
  }
}

// Uninstall may remove only files the tool wrote, so ownership hangs on one line that equals the
// mark. The bare mark without a line end counts too: the end of the file closes a line as well.
// The service name at the end is tried with the ASCII neighbours of the allowed ranges, such as
// '@' before 'A' and '{' after 'z'.
TEST(IdleService, OnlyAWholeMarkLineMakesAFileTheTools) {
  const std::string mark = authoring::kIdleWatcherMark;
  EXPECT_TRUE(authoring::WrittenForIdleWatcher(authoring::IdleUserUnit("/bin/w --after 1 /s", "s")));
  EXPECT_TRUE(authoring::WrittenForIdleWatcher(authoring::IdleAutostartEntry("/bin/w --after 1 /s", "s")));
  EXPECT_TRUE(authoring::WrittenForIdleWatcher(mark));
  // One file has no mark; the others have it with text joined on before or after it. A plain
  // substring search would take those for the tool's own.
  for (const std::string& users : {std::string("[Unit]\nDescription=mine\n"), "#" + mark + "\n", mark + "2\n",
                                   "[Unit]\nX-" + mark + "\n", "a" + mark}) {
    EXPECT_FALSE(authoring::WrittenForIdleWatcher(users)) << users;
  }
  // A unit name holds letters, digits, '-', '_' and '.'; the rest become '_'.
  EXPECT_EQ(authoring::IdleServiceName("azAZ09-_.+ @`[{/~"), "slidesaver-idle-azAZ09-_.________");
}

// GoogleTest builds a new fixture object for each test, so homes, fake commands and installed
// files do not carry over from one test to the next. Without FakeSystemctl() the scratch bin/ is
// empty, which is how a test gets a machine with no user systemd.
class IdleInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Home());
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "runtime");
    ShowData show;
    show.PictureWidth = 64;
    show.PictureHeight = 48;
    show.SlideCount = 1;
    SlideInfo slide;
    slide.FileName = "a.png";
    slide.ShowTime = 1000;
    slide.FileData = authoring::EncodePng(authoring::SolidPicture(8, 8, MakePixel(255, 0, 0)));
    show.Slides.push_back(slide);
    // The length is given because the text holds a NUL: 8 bytes of ELF start and 22 of text make
    // 30. Built from the literal alone, the string would end after 7 bytes. The player has to be
    // there before WriteShowFile, which is given its path.
    WriteFileBytes(dir_ / "linux-player", std::string("\177ELF\2\1\1\0 stands for the player", 30));
    authoring::WriteShowFile(dir_ / "linux-player", show, dir_ / "my show.scr");
  }

  fs::path Home() const { return dir_ / "home"; }
  // The blank in "my show.scr" becomes '_' in the installed name, and the unit and autostart names
  // below follow that changed name.
  fs::path Copy() const { return Home() / ".local/share/slidesaver/my_show.scr"; }
  fs::path UnitDir() const { return Home() / ".config/systemd/user"; }
  fs::path Unit() const { return UnitDir() / "slidesaver-idle-my_show.scr.service"; }
  fs::path AutostartDir() const { return Home() / ".config/autostart"; }
  fs::path Autostart() const { return AutostartDir() / "slidesaver-idle-my_show.scr.desktop"; }
  // The tool looks for the watcher in its own folder, so the expected command line is derived from
  // the tool's path and not from the scratch directory.
  fs::path Watcher() const { return fs::path(SLIDESAVER_TOOL).parent_path() / "slidesaver-idle"; }
  fs::path SystemctlLog() const { return dir_ / "systemctl.log"; }

  // A user systemd that answers and notes what it is asked.
  void FakeSystemctl() {
    // Each call appends its arguments as one line, so the log shows the calls and their order. The
    // script gets by with the scratch PATH, as echo is built into sh and the log's path is
    // absolute; it exits with echo's 0, which the tool takes as a systemd that answers.
    WriteFileBytes(dir_ / "bin/systemctl", "#!/bin/sh\necho \"$*\" >> " + Quote(SystemctlLog().string()) + "\n");
    fs::permissions(dir_ / "bin/systemctl", fs::perms(0755), fs::perm_options::replace);
  }
  // PATH holds nothing but the scratch bin/ (no host, no systemctl but the fake one).
  ToolRun Tool(const std::string& arguments) {
    // The XDG variables are unset so that the folders fall back to those under HOME; otherwise the
    // tool could write into the real user's. The display and bus variables go too, so the outcome
    // does not depend on the session the tests are run from.
    return RunTool(arguments, "-u XDG_DATA_HOME -u XDG_CONFIG_HOME -u DISPLAY -u WAYLAND_DISPLAY "
                              "-u DBUS_SESSION_BUS_ADDRESS HOME=" + Quote(Home().string()) +
                                  " XDG_RUNTIME_DIR=" + Quote((dir_ / "runtime").string()) +
                                  " PATH=" + Quote((dir_ / "bin").string()));
  }
  // The options are appended as they are, so they have to begin with a blank.
  ToolRun Install(const std::string& options) { return Tool("install " + Quote((dir_ / "my show.scr").string()) + options); }

  ScratchDir dir_;
};

TEST_F(IdleInstallTest, UserSystemdGetsAUnitThatUninstallTakesOutAgain) {
  FakeSystemctl();
  fs::create_directories(UnitDir());
  // A unit of the user's in the same folder, to show that uninstall takes out its own file and not
  // the folder.
  WriteFileBytes(UnitDir() / "mine.service", "[Service]\nExecStart=/bin/true\n");
  const ToolRun install = Install(" --idle --after 2.5");
  ASSERT_EQ(install.exitCode, 0) << install.err;
  const std::string unit = ReadFileBytes(Unit());
  // The line breaks at both ends make this a match of the whole line. The minutes appear as they
  // were typed, 2.5, not as milliseconds.
  EXPECT_NE(unit.find("\nExecStart=" + Watcher().string() + " --after 2.5 " + Copy().string() + "\n"),
            std::string::npos)
      << unit;
  EXPECT_NE(unit.find("\nWantedBy=graphical-session.target\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("\nPartOf=graphical-session.target\n"), std::string::npos) << unit;
  // The first call only asks whether a user systemd answers. The reload comes before enable so
  // that systemd knows the new file, and restart also replaces a watcher that is already running
  // with old settings.
  EXPECT_EQ(ReadFileBytes(SystemctlLog()),
            "--user show-environment\n--user daemon-reload\n--user enable slidesaver-idle-my_show.scr.service\n"
            "--user restart slidesaver-idle-my_show.scr.service\n");
  EXPECT_FALSE(fs::exists(Autostart()));
  EXPECT_TRUE(fs::exists(Copy()));

  // Starts a fresh log, so that the next comparison sees the calls of uninstall alone.
  fs::remove(SystemctlLog());
  const ToolRun uninstall = Tool("uninstall 'my show.scr'");
  ASSERT_EQ(uninstall.exitCode, 0) << uninstall.err;
  // With --now the unit is stopped as well as disabled; the reload after it lets systemd forget
  // the unit.
  EXPECT_EQ(ReadFileBytes(SystemctlLog()),
            "--user disable --now slidesaver-idle-my_show.scr.service\n--user daemon-reload\n");
  EXPECT_EQ(ListDirectory(UnitDir()), std::vector<std::string>{"mine.service"});
  EXPECT_EQ(ReadFileBytes(UnitDir() / "mine.service"), "[Service]\nExecStart=/bin/true\n");
  EXPECT_FALSE(fs::exists(Copy()));
}

TEST_F(IdleInstallTest, WithoutUserSystemdAnAutostartEntry) {
  const ToolRun install = Install(" --idle");
  ASSERT_EQ(install.exitCode, 0) << install.err;
  const std::string entry = ReadFileBytes(Autostart());
  // Without --after the watcher gets 10 minutes.
  EXPECT_NE(entry.find("\nExec=" + Watcher().string() + " --after 10 " + Copy().string() + "\n"), std::string::npos)
      << entry;
  EXPECT_FALSE(fs::exists(Unit()));
  // Another host's uninstall keeps the copy the watcher still runs.
  const ToolRun other = Tool("uninstall 'my show.scr' --xscreensaver");
  ASSERT_EQ(other.exitCode, 0) << other.err;
  EXPECT_TRUE(fs::exists(Copy())) << other.out;
  // With the autostart entry gone nothing uses the copy any more, so this time it goes too.
  const ToolRun uninstall = Tool("uninstall 'my show.scr' --idle");
  ASSERT_EQ(uninstall.exitCode, 0) << uninstall.err;
  EXPECT_FALSE(fs::exists(Autostart()));
  EXPECT_FALSE(fs::exists(Copy()));
}

// Install fails with 1 because it cannot put its file there, while uninstall succeeds and only
// reports the file: there is nothing of the tool's in it to remove. The bytes are compared after
// both, for the unit and for the autostart entry.
TEST_F(IdleInstallTest, AUsersOwnFileOfTheSameNameIsLeftAlone) {
  const std::string users = "[Desktop Entry]\nName=my own\n";
  struct Case {
    bool systemd;
    fs::path file;
  };
  for (const Case& c : {Case{true, Unit()}, Case{false, Autostart()}}) {
    SCOPED_TRACE(c.file.string());
    // The first pass leaves a fake systemctl behind, and with it the second would go for the unit
    // instead of the autostart entry. Removing a file that is not there is no error.
    fs::remove(dir_ / "bin/systemctl");
    if (c.systemd) FakeSystemctl();
    fs::create_directories(c.file.parent_path());
    WriteFileBytes(c.file, users);
    const ToolRun install = Install(" --idle");
    EXPECT_EQ(install.exitCode, 1);
    EXPECT_NE(install.err.find(c.file.string() + " is not one slidesaver-tool wrote: left as it is"),
              std::string::npos)
        << install.err;
    const ToolRun uninstall = Tool("uninstall 'my show.scr'");
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.err;
    EXPECT_NE(uninstall.out.find("left " + c.file.string() + " as it is"), std::string::npos) << uninstall.out;
    EXPECT_EQ(ReadFileBytes(c.file), users);
    fs::remove(c.file);
  }
}

TEST_F(IdleInstallTest, AWatcherPathAServiceCannotCarryIsRefused) {
  // The tool finds the watcher beside itself: both linked into a folder of such a name.
  for (const char* folder : {"a b", "a\tb", "a'b", "a\"b", "a\\b", "a%b", "a$b"}) {
    SCOPED_TRACE(folder);
    const fs::path bin = dir_ / folder;
    fs::create_directory(bin);
    // A hard link has no target that could lead back to the real folder, so the tool sees itself
    // in the oddly named one. It works only within one file system: create_hard_link throws if the
    // scratch directory is on another than the build.
    fs::create_hard_link(SLIDESAVER_TOOL, bin / "slidesaver-tool");
    fs::create_hard_link(Watcher(), bin / "slidesaver-idle");
    const ToolRun run = RunTool("install " + Quote((dir_ / "my show.scr").string()) + " --idle",
                                "HOME=" + Quote(Home().string()) + " PATH=" + Quote((dir_ / "bin").string()),
                                bin / "slidesaver-tool");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("holds characters a service's command line cannot carry"), std::string::npos) << run.err;
    // The path is checked before anything is written: not even the configuration folder is made.
    EXPECT_FALSE(fs::exists(Home() / ".config"));
  }
}

TEST_F(IdleInstallTest, TheWatchersCommandLine) {
  struct Case {
    std::string arguments;
    int status;
    std::string says;
  };
  const std::string show = Quote((dir_ / "my show.scr").string());
  // Status 2 stands for a command line that is wrong in itself, 1 for a sound one whose show
  // cannot be run.
  for (const Case& c : {Case{"--after", 2, "--after needs MINUTES"}, Case{"--after 0 " + show, 2, "--after takes minutes"},
                        Case{"", 2, "SHOW is missing"}, Case{show + " " + show, 2, "one SHOW only"},
                        Case{"--later 5 " + show, 2, "unknown option --later"},
                        Case{Quote((dir_ / "missing.scr").string()), 1, "cannot run"}}) {
    const ToolRun run = RunTool(c.arguments, "", Watcher());
    EXPECT_EQ(run.exitCode, c.status) << c.arguments << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.arguments << run.err;
  }
}

// --after goes with --idle only, and its value has to be a number within the range; each of these
// is a usage error that names the option.
TEST_F(IdleInstallTest, AfterIsTheWatchersAndTakesMinutes) {
  for (const std::string& options : {std::string(" --xscreensaver --after 5"), std::string(" --idle --after 0"),
                                     std::string(" --idle --after ten")}) {
    const ToolRun run = Install(options);
    EXPECT_EQ(run.exitCode, 2) << options << run.err;
    EXPECT_NE(run.err.find("--after"), std::string::npos) << run.err;
  }
  // Checked once after the three runs, as none of them may leave anything in HOME.
  EXPECT_FALSE(fs::exists(Home() / ".local"));
  EXPECT_FALSE(fs::exists(Home() / ".config"));
}

}  // namespace
}  // namespace slidesaver::tooltest
