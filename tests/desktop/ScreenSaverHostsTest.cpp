// The edits of ~/.xscreensaver and MATE's theme entry, as text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "desktop/ScreenSaverHosts.h"
#include "support/XScreenSaverFiles.h"

namespace slidesaver::desktop {
namespace {

using testing::kUserFile;
using testing::OtherSettings;
using testing::ProgramsOf;

// Runs edits of an xscreensaver resource file from text to text and reads the results back with
// query functions or plain searches. Adding a program appends it unless it is listed already, and
// selects it; removing it takes the entry out and settles mode and selected again, from a choice
// saved earlier if one is given. A second group covers MATE's theme setting: parsing it, keeping
// it as a record and building the desktop entry. Each test builds its own texts, so their order
// does not matter.
TEST(XScreenSaverFile, AddAppendsSelectsAndLeavesTheRestAlone) {
  const std::string after = AddXScreenSaverProgram(kUserFile, "/home/u/.local/share/slidesaver/a.scr -root");
  EXPECT_EQ(OtherSettings(after), OtherSettings(kUserFile));
  EXPECT_NE(after.find("mode:\t\tone\n"), std::string::npos) << after;
  EXPECT_NE(after.find("selected:\t\t4\n"), std::string::npos) << after;  // after the 4 entries before it
  EXPECT_TRUE(HasXScreenSaverProgram(after, "/home/u/.local/share/slidesaver/a.scr"));
  // The entries before it keep their text (the one of two lines joined), in order.
  const std::string programs = ProgramsOf(after);
  // Each search starts at the hit before it, so an entry out of order is not found even though it
  // is listed.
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
  // Adding again changes nothing, so a repeated install makes no second entry.
  EXPECT_EQ(AddXScreenSaverProgram(after, "/home/u/.local/share/slidesaver/a.scr -root"), after);
}

// A match goes by the program, past a leading dash, a visual such as GL: or a quoted name, and
// whatever the arguments: --root or none still matches -root. The entry is selected where it
// stands and its text, dash included, is kept.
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

// With no programs resource the edit supplies one and leaves the given text as a prefix. The new
// entry is alone in its list, so its index is 0.
TEST(XScreenSaverFile, AddToAFileWithoutAList) {
  for (const std::string& file : {std::string(), std::string("timeout:\t0:05:00\n")}) {
    const std::string after = AddXScreenSaverProgram(file, "/s/a.scr -root");
    EXPECT_EQ(after.rfind(file, 0), 0u) << after;
    EXPECT_TRUE(HasXScreenSaverProgram(after, "/s/a.scr"));
    EXPECT_NE(after.find("mode:\t\tone\n"), std::string::npos) << after;
    EXPECT_NE(after.find("selected:\t\t0\n"), std::string::npos) << after;
  }
}

// No earlier choice is passed, so the index is worked out from the list. With ours at 1, a
// selected 3 becomes 2 because later entries move up, and 0 stays 0. If ours was itself selected,
// mode turns to random and selected to 0.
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
    EXPECT_FALSE(HasXScreenSaverProgram(after, "/s/a.scr"));
    EXPECT_NE(after.find(std::string("mode:\t\t") + c.mode + "\n"), std::string::npos) << after;
    // An unchanged value keeps its line with one tab; a changed one is written anew with two. So 3
    // to 2 expects two tabs, 0 to 0 one.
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

// The daemon's own resources lose their * or XScreenSaver. prefix but keep their spacing and
// continuation lines. Those with a further component such as Dialog are left out, along with #
// lines and ! comments; the comment here holds a colon, so a colon alone must not make a line a
// resource.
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
  const std::string user = XScreenSaverUserFile(appDefaults);
  // The leading line break in each needle pins the name to the start of a line, so a * left before
  // it would fail the search.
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
  // The two system entries take 0 and 1, so the show gets 2. The defaults hold no selected line;
  // the new one goes straight after mode.
  EXPECT_NE(after.find("mode:\t\tone\nselected:\t\t2\n"), std::string::npos) << after;
}

// A hand-merged file holds a resource twice: xscreensaver goes by the later
// one, and so do the edits; the earlier ones stay as they are.
TEST(XScreenSaverFile, EditsTheResourcesXScreenSaverReads) {
  const std::string merged =
      "mode:\t\trandom\nselected:\t0\nprograms:\t\\\n  maze -root \\n\\\n  qix -root \\n\n"
      "cycle:\t0:10:00\n\nprograms:\t\\\n  deco -root \\n\\\n  attraction -root \\n\\\n  swirl -root \\n\n"
      "mode:\t\tone\nselected:\t2\ncycle:\t0:03:00\n";
  // The first mode, selected and programs, which must come through both edits unchanged.
  const std::string earlier = merged.substr(0, merged.find("cycle:"));
  EXPECT_EQ(XScreenSaverPrograms(merged), (std::vector<std::string>{"deco", "attraction", "swirl"}));
  EXPECT_EQ(XScreenSaverValue(merged, "cycle"), "0:03:00");
  EXPECT_TRUE(XScreenSaverSelects(merged, "swirl"));
  EXPECT_FALSE(HasXScreenSaverProgram(merged, "maze"));

  const std::string added = AddXScreenSaverProgram(merged, "/s/a.scr -root");
  EXPECT_EQ(added.rfind(earlier, 0), 0u) << added;
  EXPECT_EQ(XScreenSaverPrograms(added),
            (std::vector<std::string>{"deco", "attraction", "swirl", "/s/a.scr"}));
  EXPECT_TRUE(XScreenSaverSelects(added, "/s/a.scr")) << added;
  const std::string tail = "\nmode:\t\tone\nselected:\t\t3\ncycle:\t0:03:00\n";
  // The new entry follows three others, so the last selected goes from 2 to 3 in place, between
  // the last mode and cycle lines.
  EXPECT_EQ(added.substr(added.size() - tail.size()), tail) << added;

  // The choice is read from the text before the add; afterwards the selection is already the
  // show's.
  const std::string removed = RemoveXScreenSaverProgram(added, "/s/a.scr", XScreenSaverSelectionOf(merged));
  EXPECT_EQ(removed.rfind(earlier, 0), 0u) << removed;
  EXPECT_EQ(XScreenSaverPrograms(removed), XScreenSaverPrograms(merged));
  EXPECT_EQ(XScreenSaverSelectionOf(removed), XScreenSaverSelectionOf(merged)) << removed;
}

// Taking the show out puts back the choice kept at install, wherever its
// entry is by then; a choice that cannot come back gives xscreensaver's random.
TEST(XScreenSaverFile, RemovePutsBackTheChoiceFromBefore) {
  const std::string ours = "/s/a.scr -root";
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
    // Mode, index as text, and the text of the entry at that index, empty if the index lies beyond
    // the list. The entry text lets a choice be found again after the list has changed.
    XScreenSaverSelection previous;
    XScreenSaverSelection expected;     // after
  };
  // The saved index wins if its entry text still matches: of two qix entries at 0 and 2, a saved 2
  // stays 2. Otherwise the text is looked up: qix saved at 1 is found at 2 once swirl stands
  // before it. The saved choice applies while ours is selected; in the last case 2 points at qix,
  // so it just drops to 1 when ours at 1 goes.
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
    EXPECT_EQ(XScreenSaverSelectionOf(after), c.expected) << c.what << "\n" << after;
    EXPECT_FALSE(HasXScreenSaverProgram(after, "/s/a.scr")) << c.what;
    EXPECT_EQ(after.rfind("timeout:\t0:07:00\n", 0), 0u) << c.what;
  }
}

TEST(XScreenSaverFile, ChoiceRecordIsTrustedOnlyWhole) {
  const XScreenSaverSelection choice{"one", "12", "- GL: \"Flame\" flame -root -delay 5"};
  const std::string record = XScreenSaverSelectionRecord("/s/a.scr", choice);
  EXPECT_EQ(ReadXScreenSaverSelectionRecord(record, "/s/a.scr"), choice);
  // A choice with neither value set is still a choice, distinct from the nullopt that marks a
  // refused record.
  const XScreenSaverSelection none{std::nullopt, std::nullopt, ""};
  EXPECT_EQ(ReadXScreenSaverSelectionRecord(XScreenSaverSelectionRecord("/s/a.scr", none), "/s/a.scr"),
            none);
  // Changes the first match in a copy of the good record. The check reports a needle that no
  // longer fits the format, for which replace would throw.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = record;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  // One flaw refuses the whole record, so no field is taken from a damaged one: a lost byte at
  // either end, another program's path, an unknown mode or key, a malformed number, a line missing
  // or doubled, a space for a tab.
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

TEST(MateTheme, ChoiceIsKeptOnlyWhenItCanGoIntoACommandLine) {
  // GVariant writes an empty string array as @as []: a valid value without themes, not a parse
  // failure.
  EXPECT_EQ(MateThemes("@as []"), std::vector<std::string>{});
  EXPECT_EQ(MateThemes("['screensavers-popsquares', 'screensavers-x_1.2']"),
            (std::vector<std::string>{"screensavers-popsquares", "screensavers-x_1.2"}));
  // One exact spelling is accepted, with a comma and a space between names, so 'a','b' is refused.
  // The mode passed beside these is valid, so the refusal comes from the themes.
  for (const char* themes : {"", "[", "['a'", "['a',]", "['a','b']", "['']", "['a\"b']", "['$(reboot)']", "['a b']",
                             "['a'] ", "@as ['a'", "('a')", "['a', 'b\\']"}) {
    EXPECT_EQ(MateThemes(themes), std::nullopt) << themes;
    EXPECT_EQ(MateChoiceFrom("'single'", themes), std::nullopt) << themes;
  }
  for (const char* mode : {"'blank-only'", "'random'", "'single'"}) {
    EXPECT_EQ(MateChoiceFrom(mode, "@as []"), (MateChoice{mode, "@as []"}));
  }
  // Here the theme list is valid and the mode decides: it needs both quotes, a known word and
  // nothing after, not even a line break.
  for (const char* mode : {"single", "'one'", "'single", "", "'single'\n"}) {
    EXPECT_EQ(MateChoiceFrom(mode, "@as []"), std::nullopt) << mode;
  }
  const MateChoice choice{"'random'", "['screensavers-popsquares', 'screensavers-deco']"};
  const std::string record = MateChoiceRecord(choice);
  EXPECT_EQ(ReadMateChoiceRecord(record), choice);
  // A record with something added is refused like a shortened one, even if the extra line is well
  // formed.
  for (const std::string& damaged :
       {record.substr(0, record.size() - 1), record + "mode\t'single'\n", record.substr(1),
        record.substr(0, record.find("themes")), "x" + record}) {
    EXPECT_EQ(ReadMateChoiceRecord(damaged), std::nullopt) << damaged;
  }
}

TEST(MateTheme, EntryNamesItsProgram) {
  // The command with its argument goes to Exec, the bare path to TryExec, which desktops use to
  // check that the program exists.
  const std::string entry =
      MateThemeEntry("show (slidesaver)", "/usr/lib/m/slidesaver-show -root", "/usr/lib/m/slidesaver-show");
  EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
  // Line breaks on both sides make each needle a whole line, so a longer value would not match.
  for (const char* line :
       {"\nType=Application\n", "\nName=show (slidesaver)\n", "\nExec=/usr/lib/m/slidesaver-show -root\n",
        "\nTryExec=/usr/lib/m/slidesaver-show\n", "\nCategories=Screensaver;\n"}) {
    EXPECT_NE(entry.find(line), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace slidesaver::desktop
