// Installing a show as the desktop's screen saver: the edits of
// ~/.xscreensaver and MATE's theme entry, and slidesaver-tool install /
// uninstall run in a scratch HOME.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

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

// The list runs from its name to the first blank line, without the line break before that, so the
// result ends in the last entry's literal \n. With no blank line find gives npos, and substr cuts
// the huge length down to the rest of the file.
std::string ProgramsOf(const std::string& file) {
  const auto begin = file.find("programs:");
  return begin == std::string::npos ? "" : file.substr(begin, file.find("\n\n", begin) - begin);
}

// Every line outside the programs list, mode and selected.
std::string OtherSettings(const std::string& file) {
  // The edits may change the list, mode and selected; comparing what this returns before and after
  // shows that the remaining lines kept their text and order.
  std::string others;
  std::size_t start = 0;
  bool inPrograms = false;
  while (start < file.size()) {
    const std::string line = file.substr(start, file.find('\n', start) - start);
    // Steps over the line and its line break. After a last line without one, start is size + 1,
    // which still ends the loop.
    start += line.size() + 1;
    if (line.rfind("programs:", 0) == 0) inPrograms = true;
    // Worked out before the list is closed below, so that the list's last line, which has no
    // backslash at its end, is skipped as well.
    const bool skip = inPrograms || line.rfind("mode:", 0) == 0 || line.rfind("selected:", 0) == 0;
    // A backslash at the end of the line continues the resource. The check for an empty line has
    // to come first, since back() on an empty string is undefined.
    if (inPrograms && (line.empty() || line.back() != '\\')) inPrograms = false;
    if (!skip) others += line + "\n";
  }
  return others;
}

TEST(XScreenSaverFile, AddAppendsSelectsAndLeavesTheRestAlone) {
  const std::string after = AddXScreenSaverProgram(kUserFile, "/home/u/.local/share/slidesaver/a.scr -root");
  // Compared through OtherSettings because the list, mode and selected are meant to differ.
  EXPECT_EQ(OtherSettings(after), OtherSettings(kUserFile));
  EXPECT_NE(after.find("mode:\t\tone\n"), std::string::npos) << after;
  EXPECT_NE(after.find("selected:\t\t4\n"), std::string::npos) << after;  // after the 4 entries before it
  EXPECT_TRUE(authoring::HasXScreenSaverProgram(after, "/home/u/.local/share/slidesaver/a.scr"));
  // The entries before it keep their text (the one of two lines joined), in order.
  const std::string programs = ProgramsOf(after);
  // Each search begins where the one before it matched, so an entry out of order is not found.
  std::size_t at = 0;
  // Joining takes out only the backslash and the line break: the 3 blanks before them and the 6
  // that begin the next line give the 9 between -root and -delay.
  for (const char* entry :
       {"maze -root", "- GL: \t\t\t\tsuperquadrics -root", "\"Pretty\"  flame -root         -delay 5", "qix -root",
        "/home/u/.local/share/slidesaver/a.scr -root"}) {
    const auto found = programs.find(entry, at);
    ASSERT_NE(found, std::string::npos) << entry << "\n" << programs;
    at = found;
  }
  // Every entry but the last continues the resource: its line ends in \n\, the last one's in \n.
  std::size_t continued = 0;
  // Counts literal \n, backslash, line break. The line with "programs:" ends in a backslash
  // without the \n and does not count, so five entries give four.
  for (auto found = programs.find("\\n\\\n"); found != std::string::npos; found = programs.find("\\n\\\n", found + 1)) {
    ++continued;
  }
  EXPECT_EQ(continued, 4u) << programs;
  EXPECT_EQ(programs.substr(programs.size() - 2), "\\n") << programs;
  // Adding the same command again gives back the same bytes: no second entry, no change of
  // spacing.
  EXPECT_EQ(AddXScreenSaverProgram(after, "/home/u/.local/share/slidesaver/a.scr -root"), after);
}

// Entries are matched by their program, past a leading '-', a visual such as "GL:", a quoted name
// and differing options. The entry found is selected where it stands and its text is left as it
// was, so even the disabled one keeps its '-'.
TEST(XScreenSaverFile, AddFindsTheProgramHoweverItsEntryIsWritten) {
  struct Case {
    const char* entry;    // already in the list, as the second of two
    const char* command;  // being added
  };
  for (const Case& c :
       {Case{"/s/a.scr -root", "/s/a.scr -root"}, Case{"- /s/a.scr -root", "/s/a.scr -root"},
        Case{"GL: /s/a.scr --root", "/s/a.scr -root"}, Case{"\"My show\" /s/a.scr", "/s/a.scr -root"}}) {
    // The list begins with maze at 0, so finding the program moves selected from 0 to 1. Had it
    // been appended instead, the index would be 2.
    const std::string file =
        std::string("mode:\t\tone\nselected:\t0\nprograms:\t\\\n  maze -root \\n\\\n  ") + c.entry + " \\n\n";
    const std::string after = AddXScreenSaverProgram(file, c.command);
    EXPECT_EQ(ProgramsOf(after), ProgramsOf(file)) << c.entry;
    EXPECT_NE(after.find("selected:\t\t1\n"), std::string::npos) << c.entry << "\n" << after;
  }
}

// The old text stays as the beginning of the new one and the missing resources come after it. As
// the only entry the show gets index 0. For the empty file the comparison of the beginning holds
// trivially.
TEST(XScreenSaverFile, AddToAFileWithoutAList) {
  for (const std::string& file : {std::string(), std::string("timeout:\t0:05:00\n")}) {
    const std::string after = AddXScreenSaverProgram(file, "/s/a.scr -root");
    EXPECT_EQ(after.rfind(file, 0), 0u) << after;
    EXPECT_TRUE(authoring::HasXScreenSaverProgram(after, "/s/a.scr"));
    EXPECT_NE(after.find("mode:\t\tone\n"), std::string::npos) << after;
    EXPECT_NE(after.find("selected:\t\t0\n"), std::string::npos) << after;
  }
}

// No earlier choice is passed here, so taking out the selected entry can only fall back to random
// and 0. Otherwise the number has to follow its entry: with ours at 1 and selected 3, the entry
// moves up and becomes 2.
TEST(XScreenSaverFile, RemoveKeepsTheSelectionOnTheSameEntry) {
  struct Case {
    const char* selected;
    int ours;  // index of our entry among the four others
    const char* mode;
    const char* selectedAfter;
  };
  // In turn: selected after ours, ours itself, selected before ours, and ours at the very end,
  // where no other index moves.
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
    // The tabs tell whether the line was rewritten: the file has one tab, an edit writes two. A
    // number that stays the same must keep its line untouched, so one tab is expected there.
    EXPECT_NE(after.find(std::string("selected:\t") + (std::string(c.selectedAfter) == c.selected ? "" : "\t") +
                         c.selectedAfter + "\n"),
              std::string::npos)
        << after;
    for (const char* other : {"maze -root", "- GL: superquadrics -root", "flame -root", "qix -root"}) {
      EXPECT_NE(after.find(other), std::string::npos) << other;
    }
    EXPECT_EQ(after.rfind("timeout:\t0:07:00\n", 0), 0u);
  }
  // With nothing to take out, the file comes back byte for byte.
  EXPECT_EQ(RemoveXScreenSaverProgram(kUserFile, "/s/a.scr"), kUserFile);
  // Only its own program: an entry that merely mentions it stays.
  const std::string mention = "programs:\t\\\n  xterm -e /s/a.scr \\n\n";
  EXPECT_EQ(RemoveXScreenSaverProgram(mention, "/s/a.scr"), mention);
}

// In app-defaults the names carry a "*" or "XScreenSaver." in front, which the user's file does
// without. What belongs to the dialogs is left out, as are comments and the #error line.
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
  // The line break before each name shows that its prefix is gone, since the name now begins the
  // line. The continued values have to come over whole, with their tabs and backslashes.
  for (const char* kept : {"\nmode:\t\t\trandom\n", "\ntimeout:\t\t0:10:00\n", "\npointerHysteresis:\t\t10\n",
                           "\nloadURL: x-www-browser '%s' \\n\\\n\t\t    x-terminal-emulator -e man\n",
                           "\nprograms:\t\t\t\t\t\t\t\t      \\\n\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
                           "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\n"}) {
    EXPECT_NE(user.find(kept), std::string::npos) << kept << "\n--\n" << user;
  }
  // A single "Dialog" covers the three resources written with it, whichever prefix they have.
  for (const char* dropped : {"#error", "a comment", "Dialog", "#000000"}) {
    EXPECT_EQ(user.find(dropped), std::string::npos) << dropped;
  }
  // The system's list, then the show, selected by its index.
  const std::string after = AddXScreenSaverProgram(user, "/s/a.scr -root");
  // The defaults have no selected, so it is put in right after mode. Two entries stand in the list
  // already, maze at 0 and superquadrics at 1, which makes the show number 2.
  EXPECT_NE(after.find("mode:\t\tone\nselected:\t\t2\n"), std::string::npos) << after;
}

// A hand-merged file holds a resource twice: xscreensaver goes by the later
// one, and so do the edits; the earlier ones stay as they are.
TEST(XScreenSaverFile, EditsTheResourcesXScreenSaverReads) {
  const std::string merged =
      "mode:\t\trandom\nselected:\t0\nprograms:\t\\\n  maze -root \\n\\\n  qix -root \\n\n"
      "cycle:\t0:10:00\n\nprograms:\t\\\n  deco -root \\n\\\n  attraction -root \\n\\\n  swirl -root \\n\n"
      "mode:\t\tone\nselected:\t2\ncycle:\t0:03:00\n";
  // The first mode, selected and programs lie before the first "cycle:"; this part has to survive
  // both edits byte for byte.
  const std::string earlier = merged.substr(0, merged.find("cycle:"));
  EXPECT_EQ(authoring::XScreenSaverPrograms(merged), (std::vector<std::string>{"deco", "attraction", "swirl"}));
  EXPECT_EQ(authoring::XScreenSaverValue(merged, "cycle"), "0:03:00");
  // Index 2 is counted in the later list, where it is swirl; the earlier list has only two
  // entries.
  EXPECT_TRUE(authoring::XScreenSaverSelects(merged, "swirl"));
  EXPECT_FALSE(authoring::HasXScreenSaverProgram(merged, "maze"));

  const std::string added = AddXScreenSaverProgram(merged, "/s/a.scr -root");
  EXPECT_EQ(added.rfind(earlier, 0), 0u) << added;
  EXPECT_EQ(authoring::XScreenSaverPrograms(added),
            (std::vector<std::string>{"deco", "attraction", "swirl", "/s/a.scr"}));
  EXPECT_TRUE(authoring::XScreenSaverSelects(added, "/s/a.scr")) << added;
  // The last three settings after adding: deco, attraction and swirl are 0 to 2, so the show is 3,
  // and the cycle line that follows is not touched.
  const std::string tail = "\nmode:\t\tone\nselected:\t\t3\ncycle:\t0:03:00\n";
  EXPECT_EQ(added.substr(added.size() - tail.size()), tail) << added;

  // The selection read from the file before the add is passed in, as uninstall does with its kept
  // record; with it the result selects swirl at 2 again and not random.
  const std::string removed = RemoveXScreenSaverProgram(added, "/s/a.scr", authoring::XScreenSaverSelectionOf(merged));
  EXPECT_EQ(removed.rfind(earlier, 0), 0u) << removed;
  EXPECT_EQ(authoring::XScreenSaverPrograms(removed), authoring::XScreenSaverPrograms(merged));
  EXPECT_EQ(authoring::XScreenSaverSelectionOf(removed), authoring::XScreenSaverSelectionOf(merged)) << removed;
}

// Taking the show out puts back the choice kept at install, wherever its
// entry is by then; a choice that cannot come back gives xscreensaver's random.
TEST(XScreenSaverFile, RemovePutsBackTheChoiceFromBefore) {
  using authoring::XScreenSaverSelection;
  const std::string ours = "/s/a.scr -root";
  // Puts the settings before the list and ends each entry but the last with the continuation, so
  // that a case needs to give only what differs.
  auto file = [&](const std::vector<std::string>& entries, const std::string& settings) {
    std::string text = "timeout:\t0:07:00\n" + settings + "programs:\t\\\n";
    for (std::size_t i = 0; i < entries.size(); ++i)
      text += "\t" + entries[i] + (i + 1 < entries.size() ? " \\n\\\n" : " \\n\n");
    return text;
  };
  struct Case {
    const char* what;
    std::vector<std::string> entries;   // the list with ours, as uninstall finds it
    std::string settings;               // mode and selected then
    // Mode, the selected number as text, and the text of the entry it pointed to. The text lets
    // the entry be found again after the list has changed; the optional ones are empty when the
    // file had no such line.
    XScreenSaverSelection previous;
    XScreenSaverSelection expected;     // after
  };
  // The old number is tried first and the entry's text decides. With qix put at 2 by a new entry,
  // 1 becomes 2; where qix stands at 0 and 2, the kept 2 wins over the first match. In the last
  // case ours is at 1 but 2 is selected, so the kept choice is ignored and the number only moves
  // to 1.
  const std::vector<Case> cases = {
      {"in its place", {"maze -root", "qix -root", "deco -root", ours}, "mode:\t\tone\nselected:\t3\n",
       {"one", "1", "qix -root"}, {"one", "1", "qix -root"}},
      {"moved on by an entry put before it", {"swirl -root", "maze -root", "qix -root", ours},
       "mode:\t\tone\nselected:\t3\n", {"one", "1", "qix -root"}, {"one", "2", "qix -root"}},
      {"the same command twice: its own place", {"qix -root", "maze -root", "qix -root", ours},
       "mode:\t\tone\nselected:\t3\n", {"one", "2", "qix -root"}, {"one", "2", "qix -root"}},
      {"its entry gone", {"maze -root", "deco -root", ours}, "mode:\t\tone\nselected:\t2\n",
       {"one", "1", "qix -root"}, {"random", "0", "maze -root"}},
      {"random before", {"maze -root", "qix -root", ours}, "mode:\t\tone\nselected:\t2\n",
       {"random", "1", "qix -root"}, {"random", "1", "qix -root"}},
      {"selected beyond the list before", {"maze -root", ours}, "mode:\t\tone\nselected:\t1\n",
       {"blank", "7", ""}, {"blank", "7", ""}},
      {"neither in the file before", {"maze -root", ours}, "mode:\t\tone\nselected:\t1\n",
       {std::nullopt, std::nullopt, ""}, {std::nullopt, std::nullopt, ""}},
      {"another chosen since: left alone", {"maze -root", ours, "qix -root"}, "mode:\t\tone\nselected:\t2\n",
       {"random", "0", "maze -root"}, {"one", "1", "qix -root"}},
  };
  for (const Case& c : cases) {
    const std::string before = file(c.entries, c.settings);
    const std::string after = RemoveXScreenSaverProgram(before, "/s/a.scr", c.previous);
    // The whole selection is compared, entry text included: a right number that points at the
    // wrong saver fails too.
    EXPECT_EQ(authoring::XScreenSaverSelectionOf(after), c.expected) << c.what << "\n" << after;
    EXPECT_FALSE(authoring::HasXScreenSaverProgram(after, "/s/a.scr")) << c.what;
    EXPECT_EQ(after.rfind("timeout:\t0:07:00\n", 0), 0u) << c.what;
  }
}

// The record decides what uninstall writes into the user's file, so it is read strictly: a single
// flaw gives nothing back, not the parts that could still be read.
TEST(XScreenSaverFile, ChoiceRecordIsTrustedOnlyWhole) {
  using authoring::ReadXScreenSaverSelectionRecord;
  // An entry with quotes, a colon and options, to show that its text survives the way into the
  // record and back.
  const authoring::XScreenSaverSelection choice{"one", "12", "- GL: \"Flame\" flame -root -delay 5"};
  const std::string record = authoring::XScreenSaverSelectionRecord("/s/a.scr", choice);
  EXPECT_EQ(ReadXScreenSaverSelectionRecord(record, "/s/a.scr"), choice);
  // Lines missing from the user's file have to come back as missing, not as empty values, or
  // uninstall would add settings the user did not have.
  const authoring::XScreenSaverSelection none{std::nullopt, std::nullopt, ""};
  EXPECT_EQ(ReadXScreenSaverSelectionRecord(authoring::XScreenSaverSelectionRecord("/s/a.scr", none), "/s/a.scr"),
            none);
  // Works on a copy, so each damaged record has one flaw only. If the text to replace is not there
  // the check names it, and replace then throws on the bad position.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = record;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  // Covers a lost last line break, a cut inside the last key, another show's path, unknown or
  // extended values, a number that is none, and lines that are missing, doubled, unknown or
  // wrongly separated. Losing just the final line break is enough to be refused, as it can mean
  // the write was cut short.
  for (const std::string& damaged :
       {record.substr(0, record.size() - 1), record.substr(0, record.find("entry")) + "entr",
        replaced("/s/a.scr\n", "/s/b.scr\n"), replaced("mode\tone", "mode\tone; rm -rf ~"),
        replaced("mode\tone", "mode\tsingle"), replaced("selected\t12", "selected\t1x"),
        replaced("selected\t12", "selected\t"), replaced("selected\t12\n", ""),
        replaced("entry\t", "entry\t\nx\t"), replaced("mode\t", "mode\tone\nmode\t"),
        replaced("mode\t", "colour\tred\nmode\t"), replaced("mode\t", "mode "), record.substr(1),
        std::string(), std::string("\n")}) {
    EXPECT_EQ(ReadXScreenSaverSelectionRecord(damaged, "/s/a.scr"), std::nullopt) << damaged;
  }
}

// The kept texts are later printed inside gsettings command lines, so names are limited to plain
// characters and the list to the form gsettings itself prints.
TEST(MateTheme, ChoiceIsKeptOnlyWhenItCanGoIntoACommandLine) {
  using authoring::MateChoice;
  using authoring::MateChoiceFrom;
  // "@as []" is how gsettings writes an empty list of strings. It is a valid choice of no theme
  // and must differ from nullopt, which means unreadable.
  EXPECT_EQ(authoring::MateThemes("@as []"), std::vector<std::string>{});
  EXPECT_EQ(authoring::MateThemes("['screensavers-popsquares', 'screensavers-x_1.2']"),
            (std::vector<std::string>{"screensavers-popsquares", "screensavers-x_1.2"}));
  // Some are broken lists, some hold characters a shell would act on. "['a','b']" fails for the
  // missing blank after the comma alone: the form is compared strictly, not parsed leniently.
  for (const char* themes : {"", "[", "['a'", "['a',]", "['a','b']", "['']", "['a\"b']", "['$(reboot)']", "['a b']",
                             "['a'] ", "@as ['a'", "('a')", "['a', 'b\\']"}) {
    EXPECT_EQ(authoring::MateThemes(themes), std::nullopt) << themes;
    // The mode is valid here, so the refusal comes from the themes alone.
    EXPECT_EQ(MateChoiceFrom("'single'", themes), std::nullopt) << themes;
  }
  for (const char* mode : {"'blank-only'", "'random'", "'single'"}) {
    // The choice keeps the texts with their quotes, just as they were read.
    EXPECT_EQ(MateChoiceFrom(mode, "@as []"), (MateChoice{mode, "@as []"}));
  }
  // No quotes, a mode of xscreensaver's, an open quote, nothing, and a line break left at the end:
  // the caller has to strip the output of gsettings first.
  for (const char* mode : {"single", "'one'", "'single", "", "'single'\n"}) {
    EXPECT_EQ(MateChoiceFrom(mode, "@as []"), std::nullopt) << mode;
  }
  const MateChoice choice{"'random'", "['screensavers-popsquares', 'screensavers-deco']"};
  const std::string record = authoring::MateChoiceRecord(choice);
  EXPECT_EQ(authoring::ReadMateChoiceRecord(record), choice);
  // Text too many is refused like text missing: a repeated mode line or one extra character in
  // front makes the record invalid.
  for (const std::string& damaged :
       {record.substr(0, record.size() - 1), record + "mode\t'single'\n", record.substr(1),
        record.substr(0, record.find("themes")), "x" + record}) {
    EXPECT_EQ(authoring::ReadMateChoiceRecord(damaged), std::nullopt) << damaged;
  }
}

TEST(MateTheme, EntryNamesItsProgram) {
  // The arguments are the shown name, the command with its option, and the bare program, which
  // goes into TryExec, where options have no place.
  const std::string entry =
      authoring::MateThemeEntry("show (slidesaver)", "/usr/lib/m/slidesaver-show -root", "/usr/lib/m/slidesaver-show");
  // The group header has to be the first line, as the keys below belong to it.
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
  // Both shows hold the same slide and differ only in the player, so what install says about the
  // Windows one comes from the player and not from the show data. The players are written first
  // because WriteShowFile is given their paths.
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
    slide.FileData = authoring::EncodePng(authoring::SolidPicture(8, 8, MakePixel(255, 0, 0)));
    show.Slides.push_back(slide);
    // Length given for the NUL inside: 30 bytes, of which the literal alone would yield 7.
    WriteFileBytes(dir_ / "linux-player", std::string("\177ELF\2\1\1\0 stands for the player", 30));
    WriteFileBytes(dir_ / "windows-player", std::string("MZ\x90\0 stands for the .scr", 22));
    fs::permissions(dir_ / "linux-player", fs::perms(0700), fs::perm_options::replace);
    authoring::WriteShowFile(dir_ / "linux-player", show, dir_ / "my show.scr");
    authoring::WriteShowFile(dir_ / "windows-player", show, dir_ / "windows.scr");
  }

  fs::path Home() const { return dir_ / "home"; }
  fs::path Copy() const { return Home() / ".local/share/slidesaver/my_show.scr"; }
  fs::path UserFile() const { return Home() / ".xscreensaver"; }
  // Not made by SetUp, so a test can tell from its absence that nothing was written under
  // --destdir.
  fs::path Dest() const { return dir_ / "dest"; }
  // MATE's name for this theme is made of the folder and the file:
  // screensavers-slidesaver-my_show, as used with gsettings further down.
  fs::path MateEntry() const { return Dest() / "usr/share/applications/screensavers/slidesaver-my_show.desktop"; }
  fs::path MateProgram() const { return Dest() / "usr/lib/mate-screensaver/mate-screensaver/slidesaver-my_show"; }

  // The tool with HOME in the scratch directory and PATH without any host
  // but gsettings, whose settings are a key file in that HOME.
  std::string Environment() const {
    // PATH is left out on purpose: Tool() narrows it to the scratch bin/, while GSettings() and
    // the runs through setpriv still need the normal one to find their programs.
    return "-u XDG_DATA_HOME -u XDG_CONFIG_HOME GSETTINGS_BACKEND=keyfile HOME=" + Quote(Home().string());
  }
  ToolRun Tool(const std::string& arguments) {
    return RunTool(arguments, Environment() + " PATH=" + Quote((dir_ / "bin").string()));
  }
  // MATE's settings as gsettings reads and writes them for the tool.
  std::string GSettings(const std::string& arguments) {
    // std::system hands back a status only, so the output takes the way through a file.
    const fs::path out = dir_ / "gsettings.out";
    const int status = std::system(("env " + Environment() + " gsettings " + arguments + " >" + Quote(out.string())).c_str());
    EXPECT_EQ(status, 0) << arguments;
    std::string text = ReadFileBytes(out);
    // Takes off the one line break gsettings prints, so that tests can compare the value exactly.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  void LinkGSettings() {
    const std::string gsettings = "/usr/bin/gsettings";
    // Does nothing when gsettings is not installed or is linked already. Tests that need it have
    // to look for the link afterwards and skip.
    if (fs::exists(gsettings) && !fs::exists(dir_ / "bin/gsettings")) fs::create_symlink(gsettings, dir_ / "bin/gsettings");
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
  // Other programs start the copy, so it has to be executable whatever the source's own
  // permissions are.
  EXPECT_EQ(fs::status(Copy()).permissions() & fs::perms::mask, fs::perms(0755));
  const std::string made = ReadFileBytes(UserFile());
  EXPECT_TRUE(authoring::HasXScreenSaverProgram(made, Copy().string())) << made;
  EXPECT_NE(made.find(Copy().string() + " -root"), std::string::npos);
  EXPECT_FALSE(fs::exists(Home() / ".xscreensaver.bak"));  // nothing was there to keep
  // Depends on the machine: only where xscreensaver's defaults are installed can a new user file
  // begin with the system's list.
  if (fs::exists("/etc/X11/app-defaults/XScreenSaver")) {
    EXPECT_TRUE(authoring::HasXScreenSaverProgram(made, "maze")) << "the system's list comes first";
  }

  // Equal bytes would not show a needless rewrite; the times do. They are taken before the second
  // install and have to be the same after it.
  const auto madeTime = fs::last_write_time(UserFile());
  const auto copyTime = fs::last_write_time(Copy());
  // ~/.xscreensaver exists, MATE does not (not under the destdir, not on PATH): xscreensaver is chosen.
  const ToolRun second = Install(" --destdir " + Quote(Dest().string()));
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(ReadFileBytes(UserFile()), made);
  EXPECT_EQ(fs::last_write_time(UserFile()), madeTime);
  EXPECT_EQ(fs::last_write_time(Copy()), copyTime);
  EXPECT_FALSE(fs::exists(Home() / ".xscreensaver.bak"));
  // Choosing xscreensaver must not leave even an empty destination folder behind.
  EXPECT_FALSE(fs::exists(Dest()));
}

// A user's own file: comments, a disabled entry, one saver of theirs chosen.
std::string OwnFile() {
  // Selected 12 is popsquares, counted from 0 and with the disabled swirl at 3 included. A count
  // that leaves out disabled entries would land on another saver.
  std::string file =
      "# XScreenSaver Preferences File\n"
      "# my settings: do not lose them\n"
      "timeout:\t0:07:00\n"
      "cycle:\t\t0:05:00\n"
      "mode:\t\tone\n"
      "selected:\t12\n"
      "programs:\t\t\t\t\t\t\t\t      \\\n";
  const char* hacks[] = {"maze", "qix", "deco", "swirl", "galaxy", "penrose", "xlyap", "ripples",
                         "metaballs", "marbling", "cwaves", "distort", "popsquares", "abstractile"};
  for (std::size_t i = 0; i < std::size(hacks); ++i) {
    // Only the entry at 3 gets the '-' that disables it, and the last one ends its line without
    // the backslash, which closes the list.
    file += std::string(i == 3 ? "-\t\t\t\t" : "\t\t\t\t") + hacks[i] + " -root\t\t\t    \\n" +
            (i + 1 < std::size(hacks) ? "\\\n" : "\n");
  }
  // The settings after the list show whether an edit stops at the list's end.
  return file + "\n! after the list\npointerHysteresis:\t10\n";
}

TEST_F(InstallCommandTest, XScreenSaverInstallThenUninstallGivesTheUsersFileBack) {
  const std::string own = OwnFile();
  const fs::path bak = Home() / ".xscreensaver.bak";
  WriteFileBytes(UserFile(), own);
  // A private mode that differs from the usual 0644, so that a rewrite which forgets the
  // permissions is noticed.
  fs::permissions(UserFile(), fs::perms(0600), fs::perm_options::replace);
  // Makes sure the starting point is what the rest relies on: 12 really is popsquares.
  ASSERT_TRUE(authoring::XScreenSaverSelects(own, "popsquares"));
  const ToolRun install = Install(" --xscreensaver");
  ASSERT_EQ(install.exitCode, 0) << install.err;
  const std::string installed = ReadFileBytes(UserFile());
  EXPECT_TRUE(authoring::XScreenSaverSelects(installed, Copy().string())) << installed;
  EXPECT_EQ(OtherSettings(installed), OtherSettings(own));
  // The backup is the file as it was before the first edit, byte for byte.
  EXPECT_EQ(ReadFileBytes(bak), own);
  EXPECT_EQ(fs::status(UserFile()).permissions() & fs::perms::mask, fs::perms(0600));
  // The time is the user's own cycle from the file, not a fixed text.
  EXPECT_NE(install.out.find("ends the show and starts it again every 'cycle' (0:05:00 in ~/.xscreensaver); each "
                             "start goes on from the slide after the last one shown\n"),
            std::string::npos)
      << install.out;

  // A second show on top, taken out first: each puts back the choice it replaced.
  fs::copy_file(dir_ / "my show.scr", dir_ / "other.scr");
  ASSERT_EQ(Tool("install " + Quote((dir_ / "other.scr").string()) + " --xscreensaver").exitCode, 0);
  // The file now holds the tool's first edit, and the backup must not be replaced by that: it
  // would lose the user's original.
  EXPECT_EQ(ReadFileBytes(bak), own);
  const ToolRun other = Tool("uninstall other.scr --xscreensaver");
  ASSERT_EQ(other.exitCode, 0) << other.err;
  // The second show's kept choice was the first show, so taking it out leads back to exactly the
  // file of the first install.
  EXPECT_EQ(ReadFileBytes(UserFile()), installed);

  const ToolRun uninstall = Tool("uninstall 'my show.scr' --xscreensaver");
  ASSERT_EQ(uninstall.exitCode, 0) << uninstall.err;
  const std::string after = ReadFileBytes(UserFile());
  EXPECT_EQ(authoring::XScreenSaverSelectionOf(after), authoring::XScreenSaverSelectionOf(own)) << after;
  EXPECT_EQ(authoring::XScreenSaverPrograms(after), authoring::XScreenSaverPrograms(own));
  // The names compared before do not show a '-' or options; the entries do.
  EXPECT_EQ(authoring::XScreenSaverEntries(after), authoring::XScreenSaverEntries(own));  // the disabled one too
  EXPECT_EQ(OtherSettings(after), OtherSettings(own));
  EXPECT_NE(uninstall.out.find("back to the choice before install: mode: one, selected: 12"), std::string::npos)
      << uninstall.out;
  EXPECT_EQ(ReadFileBytes(bak), own);
  EXPECT_EQ(fs::status(UserFile()).permissions() & fs::perms::mask, fs::perms(0600));
  EXPECT_FALSE(fs::exists(Copy()));
  EXPECT_TRUE(fs::exists(dir_ / "my show.scr"));
  // The copy and the choice record are gone. The checksum stays because the backup does: by it a
  // later install can tell that the backup is still the tool's own and may be replaced.
  EXPECT_EQ(ListDirectory(Home() / ".local/share/slidesaver"),
            (std::vector<std::string>{"xscreensaver.bak.sha256"}));

  // The user changes their file; the next install keeps that one.
  const std::string edited = after + "lock:\t\tTrue\n";
  // A changed file after a finished uninstall is a new original. The backup, unchanged since the
  // tool wrote it, may now be overwritten with it.
  WriteFileBytes(UserFile(), edited);
  ASSERT_EQ(Install(" --xscreensaver").exitCode, 0);
  EXPECT_EQ(ReadFileBytes(bak), edited);
}

// Two shows, the first one taken out first: the second takes over the choice
// the first kept, so the user's own still comes back.
TEST_F(InstallCommandTest, XScreenSaverChoiceComesBackWhicheverShowGoesFirst) {
  const std::string own = OwnFile();
  WriteFileBytes(UserFile(), own);
  fs::copy_file(dir_ / "my show.scr", dir_ / "other.scr");
  fs::copy_file(dir_ / "my show.scr", dir_ / "third.scr");
  // Installed in this order, my show keeps the user's popsquares, other keeps my show, and third
  // keeps other.
  for (const char* show : {"my show.scr", "other.scr", "third.scr"}) {
    ASSERT_EQ(Tool("install " + Quote((dir_ / show).string()) + " --xscreensaver").exitCode, 0) << show;
  }
  // Neither of these is selected when it goes, so third stays chosen and only its kept choice
  // changes: without other it is my show, and without that popsquares again.
  for (const char* show : {"other.scr", "my show.scr"}) {
    ASSERT_EQ(Tool("uninstall " + Quote(show) + " --xscreensaver").exitCode, 0) << show;
    EXPECT_TRUE(authoring::XScreenSaverSelects(ReadFileBytes(UserFile()),
                                               (Home() / ".local/share/slidesaver/third.scr").string()));
  }
  // Third is the selected one, so only now is a kept choice written back into the file.
  ASSERT_EQ(Tool("uninstall third.scr --xscreensaver").exitCode, 0);
  const std::string after = ReadFileBytes(UserFile());
  EXPECT_EQ(authoring::XScreenSaverSelectionOf(after), authoring::XScreenSaverSelectionOf(own)) << after;
  EXPECT_EQ(authoring::XScreenSaverEntries(after), authoring::XScreenSaverEntries(own));
}

TEST_F(InstallCommandTest, XScreenSaverLeavesABackupOfSomeoneElsesAlone) {
  const fs::path bak = Home() / ".xscreensaver.bak";
  struct Case {
    const char* what;
    // Prepares the backup of the case. It runs after HOME has been made anew, because it writes
    // into the data folder.
    std::function<void()> before;
  };
  for (const Case& c : {Case{"the user's own", [&] { WriteFileBytes(bak, "my notes\n"); }},
                        Case{"the tool's, changed since", [&] {
                               WriteFileBytes(bak, "my notes\n");
                               WriteFileBytes(Home() / ".local/share/slidesaver/xscreensaver.bak.sha256",
                                              "0000000000000000000000000000000000000000000000000000000000000000\n");
                             }}}) {
    // Without a fresh HOME the second case would find the backup and records of the first.
    fs::remove_all(Home());
    fs::create_directories(Home() / ".local/share/slidesaver");
    WriteFileBytes(UserFile(), OwnFile());
    c.before();
    const ToolRun install = Install(" --xscreensaver");
    ASSERT_EQ(install.exitCode, 0) << install.err;
    // As the usual place is taken, the original goes into the tool's own data folder, and the
    // output names it so that the user can find it.
    const fs::path kept = Home() / ".local/share/slidesaver/xscreensaver.bak";
    EXPECT_EQ(ReadFileBytes(bak), "my notes\n") << c.what;
    EXPECT_EQ(ReadFileBytes(kept), OwnFile()) << c.what;
    EXPECT_NE(install.out.find("changed it is " + kept.string()), std::string::npos) << install.out;
    // Uninstall without a host option leaves both backups as they are.
    ASSERT_EQ(Tool("uninstall 'my show.scr'").exitCode, 0);
    EXPECT_EQ(ReadFileBytes(bak), "my notes\n") << c.what;
    EXPECT_EQ(ReadFileBytes(kept), OwnFile()) << c.what;
  }
}

// A record that is not whole and sound is not trusted: the mode goes back to random.
TEST_F(InstallCommandTest, XScreenSaverIgnoresADamagedChoiceRecord) {
  WriteFileBytes(UserFile(), OwnFile());
  ASSERT_EQ(Install(" --xscreensaver").exitCode, 0);
  const fs::path record = Home() / ".local/share/slidesaver/slidesaver-my_show.xscreensaver-choice";
  const std::string text = ReadFileBytes(record);
  // Checked before the replace below, which would throw if the line were not there.
  ASSERT_NE(text.find("\nmode\tone\n"), std::string::npos) << text;
  std::string damaged = text;
  // The 10 characters are the mode line with the line breaks around it; put back with one more
  // line, it leaves the valid values in place and the record still broken.
  damaged.replace(damaged.find("\nmode\tone\n"), 10, "\nmode\tone\nxscreensaver-command -exit\n");
  WriteFileBytes(record, damaged);
  ASSERT_EQ(Tool("uninstall 'my show.scr'").exitCode, 0);
  const authoring::XScreenSaverSelection after = authoring::XScreenSaverSelectionOf(ReadFileBytes(UserFile()));
  // The record's one and 12 are not used, though both can still be read in it; random and 0 are
  // the fallback for an entry with no choice to return to.
  EXPECT_EQ(after.mode, "random");
  EXPECT_EQ(after.selected, "0");
  // Even a record that was not used is cleaned up with the show.
  EXPECT_FALSE(fs::exists(record));
}

// A read-only file is taken as the user's wish that nobody edits it. Writing a new file over it
// could still succeed, since that depends on the folder, so the mode itself has to be respected.
TEST_F(InstallCommandTest, XScreenSaverFileMadeReadOnlyIsRefused) {
  WriteFileBytes(UserFile(), OwnFile());
  fs::permissions(UserFile(), fs::perms(0444), fs::perm_options::replace);
  const ToolRun install = Install(" --xscreensaver");
  EXPECT_EQ(install.exitCode, 1);
  EXPECT_NE(install.err.find(UserFile().string() + " is read-only: left as it is"), std::string::npos) << install.err;
  EXPECT_EQ(ReadFileBytes(UserFile()), OwnFile());
  EXPECT_EQ(fs::status(UserFile()).permissions() & fs::perms::mask, fs::perms(0444));
  // The refusal comes before the first write: neither the copy nor a backup is left from the
  // failed install.
  EXPECT_FALSE(fs::exists(Copy()));
  EXPECT_FALSE(fs::exists(Home() / ".xscreensaver.bak"));

  // Writable for one install, so that uninstall has something to take out, then read-only again.
  fs::permissions(UserFile(), fs::perms(0644), fs::perm_options::replace);
  ASSERT_EQ(Install(" --xscreensaver").exitCode, 0);
  const std::string installed = ReadFileBytes(UserFile());
  fs::permissions(UserFile(), fs::perms(0444), fs::perm_options::replace);
  const ToolRun uninstall = Tool("uninstall 'my show.scr'");
  EXPECT_EQ(uninstall.exitCode, 1);
  EXPECT_NE(uninstall.err.find("is read-only"), std::string::npos) << uninstall.err;
  EXPECT_EQ(ReadFileBytes(UserFile()), installed);
  // The file still names the copy, so the copy has to stay; otherwise xscreensaver would be told
  // to run a program that is gone.
  EXPECT_TRUE(fs::exists(Copy()));
}

TEST_F(InstallCommandTest, XScreenSaverFileThatIsALinkStaysOne) {
  fs::create_directory(dir_ / "dotfiles");
  WriteFileBytes(dir_ / "dotfiles/xscreensaver", kUserFile);
  // Many users keep such files in a folder of their own and link to them. Replacing the link by a
  // plain file would cut that tie without a word.
  fs::create_symlink(dir_ / "dotfiles/xscreensaver", UserFile());
  const ToolRun install = Install(" --xscreensaver");
  ASSERT_EQ(install.exitCode, 0) << install.err;
  EXPECT_TRUE(fs::is_symlink(UserFile()));
  // The edit has to arrive in the file the link points to.
  EXPECT_TRUE(authoring::HasXScreenSaverProgram(ReadFileBytes(dir_ / "dotfiles/xscreensaver"), Copy().string()));
  EXPECT_EQ(ReadFileBytes(Home() / ".xscreensaver.bak"), kUserFile);
}

TEST_F(InstallCommandTest, RefusesWhatIsNotALinuxShow) {
  // Starts like a Linux program but has no show at its end, so the check of the first bytes alone
  // would let it through.
  WriteFileBytes(dir_ / "plain.scr", std::string("\177ELF but no show block at its end"));
  WriteFileBytes(UserFile(), kUserFile);
  struct Case {
    std::string file;
    std::string says;
  };
  for (const Case& c :
       {Case{"windows.scr", "is a Windows screen saver: on Windows right-click it and choose Install"},
        Case{"plain.scr", "has no readable show data block"}, Case{"missing.scr", "cannot read show"}}) {
    // Both hosts are asked for by name, so the refusal cannot come from the search for a host, and
    // the checks below cover the writes for both.
    const ToolRun run = Tool("install " + Quote((dir_ / c.file).string()) + " --xscreensaver --mate --destdir " +
                             Quote(Dest().string()));
    EXPECT_EQ(run.exitCode, 1) << c.file;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // One line break means one message: the error is reported once and not again for each host.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // The file is checked before either host is touched, so three failed installs leave nothing
  // behind.
  EXPECT_EQ(ReadFileBytes(UserFile()), kUserFile);
  EXPECT_FALSE(fs::exists(Home() / ".local"));
  EXPECT_FALSE(fs::exists(Dest()));
}

TEST_F(InstallCommandTest, NoHostFoundSaysWhatToDo) {
  // No ~/.xscreensaver, no MATE under the destination and no gsettings in the scratch bin/: the
  // search comes up empty.
  const ToolRun run = Install(" --destdir " + Quote(Dest().string()));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("found no screen saver host"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("/S"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(Copy()));
}

TEST_F(InstallCommandTest, MateThemeAndProgramUnderDestdir) {
  LinkGSettings();
  // The schema is looked up with the normal PATH, outside the tool, because its absence is a
  // matter of the machine and not a failure of the tool.
  if (!fs::exists(dir_ / "bin/gsettings") || std::system("gsettings list-keys org.mate.screensaver >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs gsettings and MATE's screen saver schema";
  // The user's choice before: two themes at random.
  GSettings("set org.mate.screensaver mode random");
  GSettings("set org.mate.screensaver themes \"['screensavers-popsquares', 'screensavers-deco']\"");
  const ToolRun install = Install(" --mate --destdir " + Quote(Dest().string()));
  ASSERT_EQ(install.exitCode, 0) << install.err;
  // Every user runs the program: a copy of the show, not a link to one user's file.
  EXPECT_FALSE(fs::is_symlink(MateProgram()));
  EXPECT_EQ(ReadFileBytes(MateProgram()), ReadFileBytes(dir_ / "my show.scr"));
  EXPECT_EQ(fs::status(MateProgram()).permissions() & fs::perms::mask, fs::perms(0755));
  const std::string entry = ReadFileBytes(MateEntry());
  // The entry names the path without the destination folder: --destdir is only where the files are
  // put together, not where they run.
  EXPECT_NE(entry.find("\nExec=/usr/lib/mate-screensaver/mate-screensaver/slidesaver-my_show -root\n"),
            std::string::npos)
      << entry;
  // Used twice: as the text install has to print, and as the commands the test then runs itself,
  // which proves that their quoting holds in a shell.
  const std::string select =
      "  gsettings set org.mate.screensaver mode single\n"
      "  gsettings set org.mate.screensaver themes \"['screensavers-slidesaver-my_show']\"\n";
  EXPECT_NE(install.out.find(select), std::string::npos) << install.out;
  EXPECT_FALSE(fs::exists(UserFile()));
  if (std::system("command -v desktop-file-validate >/dev/null") == 0) {
    EXPECT_EQ(std::system(("desktop-file-validate --no-hints " + Quote(MateEntry().string())).c_str()), 0);
  }
  // The user runs the printed lines; installing again keeps the choice from before.
  ASSERT_EQ(std::system(("env " + Environment() + " sh -c " + Quote(select)).c_str()), 0);
  // By now MATE's choice is the show itself. Were that kept as the choice from before, uninstall
  // would go back to a theme it has just removed.
  ASSERT_EQ(Install(" --mate --destdir " + Quote(Dest().string())).exitCode, 0);

  // Taken out of xscreensaver only, MATE still has the show; then both, and
  // MATE's choice from before comes back.
  WriteFileBytes(UserFile(), AddXScreenSaverProgram(kUserFile, Copy().string() + " -root"));
  // The named host limits the uninstall to xscreensaver, so MATE's files and its setting have to
  // outlast it.
  ToolRun uninstall = Tool("uninstall 'my show.scr' --xscreensaver --destdir " + Quote(Dest().string()));
  ASSERT_EQ(uninstall.exitCode, 0) << uninstall.err;
  EXPECT_TRUE(fs::exists(MateEntry()));
  EXPECT_EQ(GSettings("get org.mate.screensaver mode"), "'single'");
  uninstall = Tool("uninstall 'my show.scr' --destdir " + Quote(Dest().string()));
  ASSERT_EQ(uninstall.exitCode, 0) << uninstall.err;
  // symlink_status looks at the name itself, so a dangling link left there would be noticed too;
  // plain exists would follow it and report nothing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(MateProgram())));
  EXPECT_FALSE(fs::exists(MateEntry()));
  EXPECT_FALSE(fs::exists(Copy()));
  EXPECT_EQ(GSettings("get org.mate.screensaver mode"), "'random'");
  EXPECT_EQ(GSettings("get org.mate.screensaver themes"), "['screensavers-popsquares', 'screensavers-deco']");
  EXPECT_NE(uninstall.out.find("MATE: screen saver back to the choice from before install"), std::string::npos)
      << uninstall.out;

  // A choice the user made since is theirs: uninstall leaves it.
  ASSERT_EQ(Install(" --mate --destdir " + Quote(Dest().string())).exitCode, 0);
  // Neither value names the show any more, which is how uninstall can tell that the choice is no
  // longer the one it may undo.
  GSettings("set org.mate.screensaver themes \"['screensavers-deco']\"");
  GSettings("set org.mate.screensaver mode blank-only");
  uninstall = Tool("uninstall 'my show.scr' --destdir " + Quote(Dest().string()));
  ASSERT_EQ(uninstall.exitCode, 0) << uninstall.err;
  EXPECT_EQ(GSettings("get org.mate.screensaver mode"), "'blank-only'");
  EXPECT_EQ(GSettings("get org.mate.screensaver themes"), "['screensavers-deco']");
}

// Where this user may write only one of MATE's two folders, neither is written.
TEST_F(InstallCommandTest, MateWritesNothingWhereOneFolderIsDenied) {
  if (std::system("test \"$(id -u)\" = 0 && command -v setpriv >/dev/null") != 0)
    GTEST_SKIP() << "needs root and setpriv";
  // The tool will run as another user, who has to get through the scratch directory and read the
  // show.
  fs::permissions(dir_.Path(), fs::perms(0755), fs::perm_options::replace);
  fs::permissions(dir_ / "my show.scr", fs::perms(0755), fs::perm_options::replace);
  struct Case {
    bool programsDenied;  // else the themes' folder is
    bool theirsExists;    // root's folder is there (else only its parent)
  };
  // Each folder is denied once while it is missing and once while it exists, since the first fails
  // on making the folder and the second on writing into it.
  for (const Case& c : {Case{true, false}, Case{false, false}, Case{true, true}, Case{false, true}}) {
    fs::remove_all(Dest());
    // The one folder the user may write; the other remains root's. Giving only one of them away
    // shows that the tool checks both before it writes to either.
    const fs::path mine = c.programsDenied ? MateEntry().parent_path() : MateProgram().parent_path();
    const fs::path theirs = c.programsDenied ? MateProgram().parent_path() : MateEntry().parent_path();
    fs::create_directories(mine);
    fs::create_directories(c.theirsExists ? theirs : theirs.parent_path());
    // User 65534 is an unprivileged one. HOME has to be theirs as well, because the tool puts its
    // copy of the show there.
    ASSERT_EQ(std::system(("chown -R 65534:65534 " + Quote(Home().string()) + " " + Quote(mine.string())).c_str()), 0);
    // PATH is narrowed by a second env behind setpriv: setpriv itself still has to be found
    // through the normal one.
    const ToolRun run = RunTool("install " + Quote((dir_ / "my show.scr").string()) + " --mate --destdir " +
                                    Quote(Dest().string()),
                                Environment() + " setpriv --reuid=65534 --regid=65534 --clear-groups env PATH=" +
                                    Quote((dir_ / "bin").string()));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("sudo install -D -o root -g root -m 755"), std::string::npos) << run.out;
    // The writable folder has to be empty too: a theme without its program, or the reverse, would
    // be half an install.
    EXPECT_TRUE(ListDirectory(mine).empty()) << mine;
    EXPECT_EQ(fs::exists(theirs), c.theirsExists);
    if (c.theirsExists) EXPECT_TRUE(ListDirectory(theirs).empty()) << theirs;
  }
}

// As a user other than root the system folders are not written: the tool
// says which commands to run instead, and on uninstall which put MATE's
// choice back.
TEST_F(InstallCommandTest, MateAsAUserPrintsTheCommands) {
  if (std::system("test \"$(id -u)\" = 0 && command -v setpriv >/dev/null") != 0)
    GTEST_SKIP() << "needs root and setpriv";
  LinkGSettings();
  // The user runs the show and gsettings from here: open to them whatever the umask.
  for (const fs::path& path : {dir_.Path(), dir_ / "bin", dir_ / "my show.scr"})
    fs::permissions(path, fs::perms(0755), fs::perm_options::replace);
  // Only the part with MATE's settings needs the schema, so the printed commands are tested
  // without it as well.
  const bool haveSchema = fs::exists(dir_ / "bin/gsettings") &&
                          std::system("gsettings list-keys org.mate.screensaver >/dev/null 2>&1") == 0;
  // Mode is not set, so the user has the schema's default; this is why uninstall is expected to
  // name blank-only at the end.
  if (haveSchema) GSettings("set org.mate.screensaver themes \"['screensavers-popsquares']\"");
  // The settings file was just written by root, and the tool run as the user has to be able to
  // read and change it.
  ASSERT_EQ(std::system(("chown -R 65534:65534 " + Quote(Home().string())).c_str()), 0);
  const std::string asUser = Environment() + " setpriv --reuid=65534 --regid=65534 --clear-groups env PATH=" +
                             Quote((dir_ / "bin").string());
  // Without --destdir this aims at the real system folders, which the unprivileged user cannot
  // write. The checks further down make sure nothing arrived there.
  const ToolRun run = RunTool("install " + Quote((dir_ / "my show.scr").string()) + " --mate", asUser);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const fs::path entryCopy = Home() / ".local/share/slidesaver/slidesaver-my_show.desktop";
  EXPECT_NE(run.out.find("  sudo install -D -o root -g root -m 755 '" + Copy().string() +
                         "' '/usr/lib/mate-screensaver/mate-screensaver/slidesaver-my_show'\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  sudo install -D -o root -g root -m 644 '" + entryCopy.string() +
                         "' '/usr/share/applications/screensavers/slidesaver-my_show.desktop'\n"),
            std::string::npos)
      << run.out;
  // The commands copy the file and do not link to it: a link into one user's HOME would not work
  // for the other users.
  EXPECT_EQ(run.out.find("ln "), std::string::npos) << run.out;
  // The entry is made ready in HOME with the system path in it, so the printed command only has to
  // copy it.
  EXPECT_NE(ReadFileBytes(entryCopy).find("Exec=/usr/lib/mate-screensaver/mate-screensaver/slidesaver-my_show -root"),
            std::string::npos);
  EXPECT_FALSE(fs::exists("/usr/share/applications/screensavers/slidesaver-my_show.desktop"));
  EXPECT_FALSE(fs::exists("/usr/lib/mate-screensaver/mate-screensaver/slidesaver-my_show"));
  if (!haveSchema) return;

  // The user chose the show; uninstall says how to choose what they had.
  GSettings("set org.mate.screensaver themes \"['screensavers-slidesaver-my_show']\"");
  // Done by the test in the user's place, since install did not change the setting but only
  // printed how to.
  GSettings("set org.mate.screensaver mode single");
  // GSettings() runs as root, so the settings file has to be handed back to the user once more.
  ASSERT_EQ(std::system(("chown -R 65534:65534 " + Quote(Home().string())).c_str()), 0);
  const ToolRun uninstall = RunTool("uninstall 'my show.scr' --mate", asUser);
  ASSERT_EQ(uninstall.exitCode, 0) << uninstall.err;
  EXPECT_NE(uninstall.out.find("MATE: put its screen saver back to the choice from before install:\n"
                               "  gsettings set org.mate.screensaver mode blank-only\n"
                               "  gsettings set org.mate.screensaver themes \"['screensavers-popsquares']\"\n"),
            std::string::npos)
      << uninstall.out;
  EXPECT_EQ(GSettings("get org.mate.screensaver mode"), "'single'");  // printed, not done
}

}  // namespace
}  // namespace slidesaver::tooltest
