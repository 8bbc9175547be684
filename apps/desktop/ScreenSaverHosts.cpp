/*
 * Parses X resource text into lines and resources, and builds changed copies of it that add,
 * select or remove a program in the saver list. Functions that only read parse the text again on
 * each call and look names up with Find; those that add or remove a program go through FileEditor,
 * which collects edits against the parsed lines and applies them together in Result, so lines
 * outside the edited ranges keep their layout. A selection read before an add can travel as record
 * text to its reader and on to RemoveXScreenSaverProgram, which puts it back. The MATE half does
 * the same record round trip for a mode and a theme list, accepting only values it has checked. No
 * state outlives a call.
 */
#include "desktop/ScreenSaverHosts.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace slidesaver::desktop {

namespace {

// An X resource file as lines; a resource is "name: value" on one line or on
// several joined by a backslash at the end of each but the last.
struct Resource {
  std::size_t first = 0;  // index of its first line
  std::size_t last = 0;   // index of its last line
  std::string name;       // as written, trimmed ("*programs", "mode")
  std::string value;      // the lines joined, continuations removed
};

// The resources refer to lines by index, so the two vectors belong together: inserting or erasing
// a line here would leave the later indices pointing at the wrong text.
struct ResourceFile {
  std::vector<std::string> lines;
  bool endsWithNewline = true;
  std::vector<Resource> resources;
};

constexpr std::string_view kBlank = " \t";

std::string Trim(std::string_view text) {
  const auto begin = text.find_first_not_of(kBlank);
  if (begin == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(kBlank);
  return std::string(text.substr(begin, end - begin + 1));
}

bool Continues(const std::string& line) {
  std::size_t backslashes = 0;
  for (auto it = line.rbegin(); it != line.rend() && *it == '\\'; ++it) ++backslashes;
  return backslashes % 2 == 1;
}

bool IsCommentOrBlank(const std::string& line) {
  const auto begin = line.find_first_not_of(kBlank);
  return begin == std::string::npos || line[begin] == '!' || line[begin] == '#';
}

// Splits the text first and then groups the lines, so comments, blanks and unreadable lines stay
// in lines even though no resource covers them. Empty text gives no lines and no resources.
ResourceFile Parse(const std::string& text) {
  ResourceFile file;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    if (end == std::string::npos) {
      file.lines.push_back(text.substr(start));
      file.endsWithNewline = false;
      break;
    }
    file.lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  for (std::size_t i = 0; i < file.lines.size(); ++i) {
    // Tested only where a resource could begin: once a line continues, the next one belongs to the
    // value even if it is blank or starts with "!" or "#".
    if (IsCommentOrBlank(file.lines[i])) continue;
    Resource resource;
    resource.first = i;
    std::string joined;
    while (true) {
      const std::string& line = file.lines[i];
      // The second test keeps a trailing backslash on the last line of the text from reading past
      // the end; that backslash then stays in the value.
      if (Continues(line) && i + 1 < file.lines.size()) {
        joined += line.substr(0, line.size() - 1);
        ++i;
      } else {
        joined += line;
        break;
      }
    }
    // The inner loop has already moved i to the resource's last line, so the outer ++i goes on
    // with the line after it.
    resource.last = i;
    // The first colon ends the name; later ones belong to the value, such as the "GL:" of an entry
    // in a programs list.
    const auto colon = joined.find(':');
    if (colon == std::string::npos) continue;  // not a resource: left as it is
    resource.name = Trim(std::string_view(joined).substr(0, colon));
    resource.value = Trim(std::string_view(joined).substr(colon + 1));
    file.resources.push_back(std::move(resource));
  }
  return file;
}

std::string Join(const std::vector<std::string>& lines, bool endsWithNewline) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (i + 1 < lines.size() || endsWithNewline) text += '\n';
  }
  return text;
}

// The resource of that name that xscreensaver goes by: the last one, as a
// later line of a resource file overrides an earlier one (a hand-merged file
// can hold two "programs:").
const Resource* Find(const ResourceFile& file, std::string_view name) {
  for (auto it = file.resources.rbegin(); it != file.resources.rend(); ++it) {
    if (it->name == name) return &*it;
  }
  return nullptr;
}

// The entries of a programs value: separated by the two characters \n.
std::vector<std::string> Entries(const std::string& value) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  // The <= allows a pass at start == size, which yields an empty piece that is dropped. For "a \n
  // b \n" the pieces are "a", "b" and "", giving two entries; when no separator is left, end + 2
  // passes the size and stops the loop.
  while (start <= value.size()) {
    auto end = value.find("\\n", start);
    if (end == std::string::npos) end = value.size();
    std::string entry = Trim(std::string_view(value).substr(start, end - start));
    if (!entry.empty()) entries.push_back(std::move(entry));
    start = end + 2;
  }
  return entries;
}

// The program an entry runs: its command's first word, after the optional
// "-" (disabled), visual ("GL:") and "quoted name".
std::string ProgramOf(const std::string& entry) {
  std::string_view rest = entry;
  auto skipBlanks = [&rest] {
    const auto begin = rest.find_first_not_of(kBlank);
    rest = begin == std::string_view::npos ? std::string_view() : rest.substr(begin);
  };
  auto word = [&rest] { return rest.substr(0, rest.find_first_of(kBlank)); };
  skipBlanks();
  if (!rest.empty() && rest.front() == '-') rest.remove_prefix(1);
  skipBlanks();
  if (const std::string_view first = word(); !first.empty() && first.back() == ':') {
    rest.remove_prefix(first.size());
    skipBlanks();
  }
  if (!rest.empty() && rest.front() == '"') {
    const auto close = rest.find('"', 1);
    rest = close == std::string_view::npos ? std::string_view() : rest.substr(close + 1);
    skipBlanks();
  }
  return std::string(word());
}

// The programs resource as xscreensaver writes it: one entry a line.
std::vector<std::string> ProgramsLines(const std::vector<std::string>& entries) {
  std::vector<std::string> lines{"programs:\t\t\t\t\t\t\t\t      \\"};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    lines.push_back("\t\t\t\t" + entries[i] + "\t\t\t\t    \\n" + (i + 1 < entries.size() ? "\\" : ""));
  }
  if (entries.empty()) lines.back().pop_back();  // "programs:" with no continuation
  return lines;
}

// Accepts an optional minus and digits, ten characters at most with the sign, so stol gets a value
// that fits a 64-bit long. "", "-", "+3", "3 " and "12345678901" all give none; "-1" is a number,
// so callers check the range themselves.
std::optional<long> Number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size() || text.size() > 10) return std::nullopt;
  for (std::size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return std::nullopt;
  }
  return std::stol(text);
}

// Edits of one file, applied from the last line up so earlier indices hold.
class FileEditor {
 public:
  explicit FileEditor(const std::string& text) : original_(text), file_(Parse(text)) {}

  const ResourceFile& File() const { return file_; }

  // Replaces the resource's lines, or adds it after the one named after (or at the end).
  void Set(std::string_view name, std::vector<std::string> lines, std::string_view after = {}) {
    if (const Resource* resource = Find(file_, name)) {
      edits_.push_back({resource->first, resource->last + 1, std::move(lines)});
    } else if (const Resource* anchor = after.empty() ? nullptr : Find(file_, after)) {
      edits_.push_back({anchor->last + 1, anchor->last + 1, std::move(lines)});
    } else {
      edits_.push_back({file_.lines.size(), file_.lines.size(), std::move(lines)});
    }
  }
  void SetValue(std::string_view name, const std::string& value, std::string_view after = {}) {
    const Resource* resource = Find(file_, name);
    // Compares trimmed values, so a resource that already has the value keeps its spacing and no
    // edit is recorded; this is what lets Result hand back the original text.
    if (resource && resource->value == value) return;
    Set(name, {std::string(name) + ":\t\t" + value}, after);
  }
  // Sets the value, or takes the resource out when there is none.
  void SetOrRemove(std::string_view name, const std::optional<std::string>& value, std::string_view after = {}) {
    if (value) {
      SetValue(name, *value, after);
    } else if (Find(file_, name)) {
      Set(name, {});
    }
  }

  // Without edits the text comes back byte for byte, even if it lacks a final newline; after an
  // edit it ends with one.
  std::string Result() {
    if (edits_.empty()) return original_;
    // Of edits with the same begin, the one recorded first is applied first, and a later insertion
    // lands above its lines. A replacement must therefore be recorded before an insertion at the
    // same begin, or its erase would take the inserted lines; AddXScreenSaverProgram keeps to this
    // by setting programs first and selected last.
    std::stable_sort(edits_.begin(), edits_.end(), [](const Edit& a, const Edit& b) { return a.begin > b.begin; });
    std::vector<std::string> lines = file_.lines;
    for (Edit& edit : edits_) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(edit.begin),
                  lines.begin() + static_cast<std::ptrdiff_t>(edit.end));
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(edit.begin), edit.lines.begin(), edit.lines.end());
    }
    return Join(lines, true);
  }

 private:
  struct Edit {
    std::size_t begin;
    std::size_t end;
    std::vector<std::string> lines;
  };
  std::string original_;
  ResourceFile file_;
  std::vector<Edit> edits_;
};

std::vector<std::string> ProgramsOf(const ResourceFile& file) {
  const Resource* programs = Find(file, "programs");
  return programs ? Entries(programs->value) : std::vector<std::string>{};
}

}  // namespace

// Resources are copied in file order, so when a name occurs twice the later one still wins in the
// new file.
std::string XScreenSaverUserFile(const std::string& appDefaults) {
  const ResourceFile defaults = Parse(appDefaults);
  std::vector<std::string> lines{"# XScreenSaver Preferences File",
                                 "# Made by slidesaver-tool from xscreensaver's defaults; xscreensaver-settings",
                                 "# rewrites it as its own when you save settings there.", ""};
  for (const Resource& resource : defaults.resources) {
    std::string_view name = resource.name;
    // Both prefix forms lead to the same bare name: "*mode" drops 1 character to give "mode",
    // "XScreenSaver.timeout" drops 13 to give "timeout". Names with neither prefix are passed
    // over.
    if (name.substr(0, 1) == "*") {
      name.remove_prefix(1);
    } else if (name.substr(0, 13) == "XScreenSaver." || name.substr(0, 13) == "XScreenSaver*") {
      name.remove_prefix(13);
    } else {
      continue;
    }
    // A "." or "*" still in the name means it addresses something nested inside the application,
    // not a setting of its own.
    if (name.empty() || name.find_first_of(".*") != std::string_view::npos) continue;
    // The resource's own lines, under its bare name.
    const std::string& first = defaults.lines[resource.first];
    // Only the name is swapped. The rest of the line, with any continuation backslash, is kept so
    // that the lines copied next still join to it.
    lines.push_back(std::string(name) + ":" + first.substr(first.find(':') + 1));
    for (std::size_t i = resource.first + 1; i <= resource.last; ++i) lines.push_back(defaults.lines[i]);
  }
  return Join(lines, true);
}

bool HasXScreenSaverProgram(const std::string& file, const std::string& program) {
  for (const std::string& entry : ProgramsOf(Parse(file))) {
    if (ProgramOf(entry) == program) return true;
  }
  return false;
}

std::string AddXScreenSaverProgram(const std::string& file, const std::string& command) {
  FileEditor editor(file);
  std::vector<std::string> entries = ProgramsOf(editor.File());
  const std::string program = ProgramOf(command);
  // Index of the first entry that runs the program, or entries.size() when there is none. In that
  // case the push_back below puts the command at exactly that index: a list of 3 gets it as number
  // 3, and "selected" becomes 3. Disabled entries are counted too, as Entries keeps them.
  std::size_t index = 0;
  while (index < entries.size() && ProgramOf(entries[index]) != program) ++index;
  if (index == entries.size()) {
    entries.push_back(command);
    editor.Set("programs", ProgramsLines(entries));
  }
  editor.SetValue("mode", "one");
  editor.SetValue("selected", std::to_string(index), "mode");
  return editor.Result();
}

// Filters the list while working out what the selection becomes, then picks one of three outcomes:
// restore previous, fall back to random, or shift the index. If the selected entry was not
// removed, previous is ignored, so a choice made since the program was added stands.
std::string RemoveXScreenSaverProgram(const std::string& file, const std::string& program,
                                      const std::optional<XScreenSaverSelection>& previous) {
  FileEditor editor(file);
  const std::vector<std::string> entries = ProgramsOf(editor.File());
  std::vector<std::string> kept;
  const Resource* selectedResource = Find(editor.File(), "selected");
  const std::optional<long> selected = selectedResource ? Number(selectedResource->value) : std::nullopt;
  std::optional<long> newSelected = selected;
  bool selectedRemoved = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (ProgramOf(entries[i]) != program) {
      kept.push_back(entries[i]);
      continue;
    }
    if (selected && static_cast<long>(i) == *selected) selectedRemoved = true;
    // Each removed entry ahead of the selected one moves it up a place: with the program at 1 and
    // "selected" at 3, the same entry is at 2 afterwards. The comparison uses the original index,
    // not the one being lowered.
    if (selected && static_cast<long>(i) < *selected) --*newSelected;
  }
  if (kept.size() == entries.size()) return file;
  editor.Set("programs", ProgramsLines(kept));
  // Where the previous choice's entry is now (its old place first: the same
  // command may be in the list twice).
  std::optional<std::string> previousSelected = previous ? previous->selected : std::nullopt;
  bool restore = selectedRemoved && previous;
  // With an empty entry, previous pointed at nothing in the list, so there is nothing to look for
  // and its mode and selected go back exactly as recorded.
  if (restore && !previous->entry.empty()) {
    const std::optional<long> at = previous->selected ? Number(*previous->selected) : std::nullopt;
    std::size_t place = 0;
    // If the entry stands at both 0 and 2 of the kept list and was selected at 2, this keeps 2,
    // where a plain search would give 0. The range is checked before indexing, as the recorded
    // number may be negative or beyond a shorter list.
    if (at && *at >= 0 && static_cast<std::size_t>(*at) < kept.size() && kept[static_cast<std::size_t>(*at)] == previous->entry) {
      place = static_cast<std::size_t>(*at);
    } else {
      place = static_cast<std::size_t>(std::find(kept.begin(), kept.end(), previous->entry) - kept.begin());
    }
    // std::find yields kept.size() when the entry is gone, which turns the restore off and leads
    // to the random branch below.
    restore = place < kept.size();
    previousSelected = std::to_string(place);
  }
  if (restore) {
    // A mode or selected that previous does not have is taken out of the file, so the setting is
    // absent again as it was before.
    editor.SetOrRemove("mode", previous->mode);
    editor.SetOrRemove("selected", previousSelected, "mode");
  } else if (selectedRemoved) {
    editor.SetValue("selected", "0");
    editor.SetValue("mode", "random");
  } else if (newSelected != selected) {
    editor.SetValue("selected", std::to_string(*newSelected));
  }
  return editor.Result();
}

// The raw text of "selected" is kept even when it is no usable index: "-1", or 7 in a list of 5,
// gives selected with an empty entry.
XScreenSaverSelection XScreenSaverSelectionOf(const std::string& file) {
  const ResourceFile parsed = Parse(file);
  XScreenSaverSelection selection;
  if (const Resource* mode = Find(parsed, "mode")) selection.mode = mode->value;
  if (const Resource* selected = Find(parsed, "selected")) {
    selection.selected = selected->value;
    const std::vector<std::string> entries = ProgramsOf(parsed);
    const std::optional<long> at = Number(selected->value);
    if (at && *at >= 0 && static_cast<std::size_t>(*at) < entries.size()) {
      selection.entry = entries[static_cast<std::size_t>(*at)];
    }
  }
  return selection;
}

bool XScreenSaverSelects(const std::string& file, const std::string& program) {
  const XScreenSaverSelection selection = XScreenSaverSelectionOf(file);
  // Without the empty check, a selection that points at no entry would match an empty program,
  // since ProgramOf("") is empty too.
  return selection.mode == "one" && !selection.entry.empty() && ProgramOf(selection.entry) == program;
}

std::vector<std::string> XScreenSaverEntries(const std::string& file) { return ProgramsOf(Parse(file)); }

// An entry whose program cannot be made out still adds an empty string, so index i here is the
// same entry as index i of XScreenSaverEntries.
std::vector<std::string> XScreenSaverPrograms(const std::string& file) {
  std::vector<std::string> programs;
  for (const std::string& entry : ProgramsOf(Parse(file))) programs.push_back(ProgramOf(entry));
  return programs;
}

std::string XScreenSaverEntryProgram(const std::string& entry) { return ProgramOf(entry); }

std::optional<std::string> XScreenSaverValue(const std::string& file, const std::string& name) {
  const ResourceFile parsed = Parse(file);
  const Resource* resource = Find(parsed, name);
  return resource ? std::optional<std::string>(resource->value) : std::nullopt;
}

namespace {

// Both readers compare this text exactly, so changing it makes records already on disk unreadable.
constexpr std::string_view kSelectionRecordHeading =
    "# slidesaver-tool: xscreensaver's choice of saver before this show was installed";

bool IsXScreenSaverMode(const std::string& mode) {
  return mode == "random" || mode == "random-same" || mode == "one" || mode == "blank" || mode == "off";
}

}  // namespace

// One "key, tab, value" line per item, with absent items left out so they read back as none.
// Program has to come first, as XScreenSaverSelectionRecordProgram looks for it right after the
// heading. Values must not hold a newline; those taken from parsed resources cannot, as Parse
// splits at them.
std::string XScreenSaverSelectionRecord(const std::string& program, const XScreenSaverSelection& selection) {
  std::string record = std::string(kSelectionRecordHeading) + "\nprogram\t" + program + "\n";
  if (selection.mode) record += "mode\t" + *selection.mode + "\n";
  if (selection.selected) record += "selected\t" + *selection.selected + "\n";
  if (!selection.entry.empty()) record += "entry\t" + selection.entry + "\n";
  return record;
}

std::optional<XScreenSaverSelection> ReadXScreenSaverSelectionRecord(const std::string& text,
                                                                     const std::string& program) {
  // The final newline also carries the loop below: find always meets one, and lines has at least
  // one element for front().
  if (text.empty() || text.back() != '\n') return std::nullopt;  // cut short
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.front() != kSelectionRecordHeading) return std::nullopt;
  XScreenSaverSelection selection;
  std::optional<std::string> recordedProgram;
  std::optional<std::string> entry;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // Split at the first tab only, so tabs inside an entry's command survive the round trip.
    const auto tab = lines[i].find('\t');
    if (tab == std::string::npos) return std::nullopt;
    const std::string key = lines[i].substr(0, tab);
    std::optional<std::string> value = lines[i].substr(tab + 1);
    // The slot starts empty and is filled once, which is how a repeated key is noticed. The entry
    // goes through its own optional because selection.entry is a plain string and could not tell a
    // missing line from an empty one.
    std::optional<std::string>* slot = key == "program"    ? &recordedProgram
                                       : key == "mode"     ? &selection.mode
                                       : key == "selected" ? &selection.selected
                                       : key == "entry"    ? &entry
                                                           : nullptr;
    if (!slot || slot->has_value()) return std::nullopt;  // unknown or twice
    *slot = std::move(value);
  }
  // A record without a program line is refused here as well, since an empty optional differs from
  // every string.
  if (recordedProgram != program) return std::nullopt;
  if (selection.mode && !IsXScreenSaverMode(*selection.mode)) return std::nullopt;
  if (selection.selected && !Number(*selection.selected)) return std::nullopt;
  if (entry) {
    // An entry is only ever found through a "selected" index, so one without the other cannot come
    // from XScreenSaverSelectionOf.
    if (entry->empty() || !selection.selected) return std::nullopt;
    selection.entry = *entry;
  }
  return selection;
}

namespace {

constexpr std::string_view kMateRecordHeading =
    "# slidesaver-tool: MATE's choice of screen saver before this show was installed";

// No quotes, blanks or backslashes are allowed, so MateThemes can take the next quote as the end
// of a name without handling escapes.
bool PlainThemeName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-' || c == '+';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

// Walks the list from the front, cutting off what it has read. "['a', 'b']" gives a and b, and
// "@as []" gives an empty list, which is not the same as none. A trailing ", " fails, because
// after the separator another quoted name has to follow.
std::optional<std::vector<std::string>> MateThemes(const std::string& themes) {
  std::string_view rest = themes;
  if (rest.substr(0, 4) == "@as ") rest.remove_prefix(4);
  // The length test comes first so that a lone "[" is refused before size() - 2 could wrap around.
  if (rest.size() < 2 || rest.front() != '[' || rest.back() != ']') return std::nullopt;
  rest = rest.substr(1, rest.size() - 2);
  std::vector<std::string> names;
  while (!rest.empty()) {
    if (!names.empty()) {
      if (rest.substr(0, 2) != ", ") return std::nullopt;
      rest.remove_prefix(2);
    }
    if (rest.size() < 2 || rest.front() != '\'') return std::nullopt;
    const auto close = rest.find('\'', 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view name = rest.substr(1, close - 1);
    if (!PlainThemeName(name)) return std::nullopt;
    names.emplace_back(name);
    rest.remove_prefix(close + 1);
  }
  return names;
}

// The texts are checked but stored unchanged, quotes and brackets included, so they can be handed
// back in the form they were read.
std::optional<MateChoice> MateChoiceFrom(const std::string& mode, const std::string& themes) {
  if (mode != "'blank-only'" && mode != "'random'" && mode != "'single'") return std::nullopt;
  if (!MateThemes(themes)) return std::nullopt;
  return MateChoice{mode, themes};
}

std::string MateChoiceRecord(const MateChoice& choice) {
  return std::string(kMateRecordHeading) + "\nmode\t" + choice.mode + "\nthemes\t" + choice.themes + "\n";
}

std::optional<MateChoice> ReadMateChoiceRecord(const std::string& text) {
  const std::string heading = std::string(kMateRecordHeading) + "\nmode\t";
  if (text.rfind(heading, 0) != 0) return std::nullopt;
  const auto modeEnd = text.find('\n', heading.size());
  // 8 is the length of "\nthemes\t", used both to compare it and to step over it.
  if (modeEnd == std::string::npos || text.compare(modeEnd, 8, "\nthemes\t") != 0) return std::nullopt;
  const auto themesStart = modeEnd + 8;
  const auto themesEnd = text.find('\n', themesStart);
  // The newline after themes must be the last character, which refuses both a record cut short and
  // one with extra lines.
  if (themesEnd == std::string::npos || themesEnd + 1 != text.size()) return std::nullopt;
  return MateChoiceFrom(text.substr(heading.size(), modeEnd - heading.size()),
                        text.substr(themesStart, themesEnd - themesStart));
}

// Reads no further than the program line, so it can name the program even of a record that
// ReadXScreenSaverSelectionRecord refuses for its later lines.
std::optional<std::string> XScreenSaverSelectionRecordProgram(const std::string& text) {
  const std::string heading = std::string(kSelectionRecordHeading) + "\nprogram\t";
  if (text.rfind(heading, 0) != 0) return std::nullopt;
  const auto end = text.find('\n', heading.size());
  if (end == std::string::npos) return std::nullopt;
  return text.substr(heading.size(), end - heading.size());
}

// The arguments go in as they are, so each must be a single line: a newline would start another
// key. Program belongs in TryExec without arguments, since desktops use that key to hide an entry
// whose program is not installed.
std::string MateThemeEntry(const std::string& name, const std::string& exec, const std::string& program) {
  std::string entry = "[Desktop Entry]\nType=Application\n";
  entry += "Name=" + name + "\n";
  entry += "Comment=Picture slide show made with slidesaver\n";
  entry += "Exec=" + exec + "\n";
  entry += "TryExec=" + program + "\n";
  entry += "StartupNotify=false\nTerminal=false\nCategories=Screensaver;\nOnlyShowIn=MATE;\n";
  return entry;
}

}  // namespace slidesaver::desktop
