// The desktop's screen saver hosts, as files: the programs list of the user's
// ~/.xscreensaver and MATE's theme entries. Pure text in, text out; the
// install command reads and writes the files.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace slidesaver::desktop {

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

// Where a file holds a resource twice (a hand-merged file), these functions
// read and edit the last one: the one xscreensaver goes by.

// xscreensaver's choice of saver in a ~/.xscreensaver text: the values of
// "mode:" and "selected:" (none when the file has no such resource) and the
// entry that selected points at (empty when it points at none).
struct XScreenSaverSelection {
  std::optional<std::string> mode;
  std::optional<std::string> selected;
  std::string entry;
  bool operator==(const XScreenSaverSelection&) const = default;
};
XScreenSaverSelection XScreenSaverSelectionOf(const std::string& file);

// Takes out every entry that runs program (the first word of its command).
// "selected:" keeps pointing at the same entry of the others. When it pointed
// at a removed one, previous (the choice before the program was added) comes
// back, "selected:" pointing at its entry wherever that is now; without
// previous, or when its entry is no longer in the list, the mode goes back to
// xscreensaver's "random". Text without such an entry comes back unchanged.
std::string RemoveXScreenSaverProgram(const std::string& file, const std::string& program,
                                      const std::optional<XScreenSaverSelection>& previous = std::nullopt);

// Whether the programs list holds an entry that runs program.
bool HasXScreenSaverProgram(const std::string& file, const std::string& program);

// Whether xscreensaver runs program alone: "mode: one", selected at its entry.
bool XScreenSaverSelects(const std::string& file, const std::string& program);

// The entries of the list (each as one line, a disabled one with its "-"),
// and the program each runs, in order.
std::vector<std::string> XScreenSaverEntries(const std::string& file);
std::vector<std::string> XScreenSaverPrograms(const std::string& file);
std::string XScreenSaverEntryProgram(const std::string& entry);

// The value of the resource called name ("cycle"); none when the file has none.
std::optional<std::string> XScreenSaverValue(const std::string& file, const std::string& name);

// The record that install keeps of the choice it replaced, as text, and that
// text read back: none for anything but a whole, sound record made for
// program (a damaged or foreign file is ignored, and a mode or a selected that
// xscreensaver would not take is not put back into anyone's file).
std::string XScreenSaverSelectionRecord(const std::string& program, const XScreenSaverSelection& selection);
std::optional<XScreenSaverSelection> ReadXScreenSaverSelectionRecord(const std::string& text,
                                                                     const std::string& program);
// The program a record says it was made for; none when it names none.
std::optional<std::string> XScreenSaverSelectionRecordProgram(const std::string& text);

// MATE's choice of screen saver: the keys mode and themes of
// org.mate.screensaver as gsettings prints them ("'single'",
// "['screensavers-popsquares']", "@as []").
struct MateChoice {
  std::string mode;
  std::string themes;
  bool operator==(const MateChoice&) const = default;
};
// The choice from those texts; none unless mode is one of MATE's and themes a
// list of plain theme names, so that both can go into a command line as they are.
std::optional<MateChoice> MateChoiceFrom(const std::string& mode, const std::string& themes);
// The theme names of a themes text; none when it is not a list of plain names.
std::optional<std::vector<std::string>> MateThemes(const std::string& themes);
// The record that install keeps of the choice it replaced, and that text read
// back (none for anything but a whole, sound record).
std::string MateChoiceRecord(const MateChoice& choice);
std::optional<MateChoice> ReadMateChoiceRecord(const std::string& text);

// MATE's theme entry (a .desktop file) for a screen saver called name whose
// Exec line is exec.
std::string MateThemeEntry(const std::string& name, const std::string& exec, const std::string& program);

}  // namespace slidesaver::desktop
