/*
 * Checks a command's arguments against its table of options and formats help from the same table,
 * so what is accepted and what is described stay in step. The CommandLine constructor sorts the
 * arguments in one pass into positionals, flags and values, and the accessors read those
 * afterwards. A user's mistake throws UsageError, while a command that reads an option its table
 * does not declare gets a logic_error.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace slidesaver::tool {

namespace {

constexpr std::size_t kHelpColumn = 22;  // where an option's help starts
constexpr std::size_t kLineWidth = 79;

// text's words in lines of at most width - indent characters after indent
// spaces (a longer word on a line of its own); the first line's indent is
// the caller's.
std::string Wrapped(const std::string& text, std::size_t indent, std::size_t firstColumn) {
  // Fills lines greedily and reduces runs of spaces to one. column counts the characters already
  // on the current line, including what the caller put there.
  std::string out;
  std::size_t column = firstColumn;
  bool lineEmpty = true;
  std::size_t start = 0;
  while (start < text.size()) {
    if (text[start] == ' ') {
      ++start;
      continue;
    }
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::size_t length = end - start;
    // The 1 is the space before the word: at column 70 a word of 8 letters ends at 79 and stays,
    // one of 9 wraps. Without the lineEmpty test an overlong word could put a blank line before
    // itself.
    if (!lineEmpty && column + 1 + length > kLineWidth) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += ' ';
      ++column;
    }
    out.append(text, start, length);
    column += length;
    lineEmpty = false;
    start = end;
  }
  return out;
}

// With ", " and " or ", three words give "a, b or c"; a single word gets no separator, and an
// empty list gives an empty string.
std::string Joined(const std::vector<std::string>& words, const std::string& between, const std::string& last) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += i + 1 == words.size() ? last : between;
    out += words[i];
  }
  return out;
}

bool LeftOutHere(const CommandSyntax& command) {
#ifdef _WIN32
  return command.linuxOnly;
#else
  (void)command;
  return false;
#endif
}

}  // namespace

// An empty result marks the option as a flag. The parser and Declared both rely on this, so an
// option that takes a value needs an argument name or choices in its table entry.
std::string OptionArgument(const OptionSyntax& option) {
  return option.choices.empty() ? option.argument : Joined(option.choices, "|", "|");
}

std::string HelpText(const CommandSyntax& command) {
  std::string text;
  for (std::size_t i = 0; i < command.usage.size(); ++i) {
    text += (i == 0 ? "usage: " : "       ") + std::string("slidesaver-tool ") + command.name;
    if (!command.usage[i].arguments.empty()) text += " " + command.usage[i].arguments;
    text += "\n";
  }
  text += "\n" + command.description;
  if (!command.options.empty()) {
    text += "\n";
    for (const OptionSyntax& option : command.options) {
      std::string left = "  " + option.name;
      const std::string argument = OptionArgument(option);
      if (!argument.empty()) left += " " + argument;
      // A long name and argument push its help along rather than onto a line of its own.
      left += left.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - left.size(), ' ') : "  ";
      // A left part of 17 characters is padded to column 22. One of 25 gets two spaces and its
      // help starts at 27, so the real size is passed on for the first line; later lines return to
      // 22.
      text += left + Wrapped(option.help, kHelpColumn, left.size()) + "\n";
    }
  }
  if (!command.notes.empty()) text += "\n" + command.notes;
  return text;
}

std::string ToolHelpText(const std::vector<const CommandSyntax*>& commands) {
  std::string text =
      "usage: slidesaver-tool COMMAND [ARGS]\n"
      "\n"
      "Makes and inspects slide-show screen savers: a show is the player program\n"
      "with a show data block appended.\n"
      "\n"
      "commands:\n";
  // Collected first, because the padding needs the width of the longest usage.
  std::vector<std::pair<std::string, std::string>> lines;
  std::size_t width = 0;
  for (const CommandSyntax* command : commands) {
    if (LeftOutHere(*command)) continue;
    for (const UsageLine& usage : command->usage) {
      lines.emplace_back(command->name + (usage.arguments.empty() ? "" : " " + usage.arguments), usage.summary);
      width = std::max(width, lines.back().first.size());
    }
  }
  for (const auto& [usage, summary] : lines) {
    // width is the maximum over these lines, so the subtraction cannot go below zero; the longest
    // usage gets three spaces.
    text += "  " + usage + std::string(width - usage.size() + 3, ' ') + summary + "\n";
  }
  return text + "\n'slidesaver-tool COMMAND --help' describes each command.\n";
}

CommandLine::CommandLine(const CommandSyntax& syntax, const std::vector<std::string>& args) : syntax_(syntax) {
  const std::string& command = syntax.name;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument count as positional. So does everything after "--", a
    // second "--" included.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      positional_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on, so a wrong option elsewhere on the line still throws.
      help_ = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    // Splits at the first equals sign: "--title=a=b" gives the name "--title" and the value "a=b".
    // Without one, equals is npos and the whole argument is the name.
    const std::string name = arg.substr(0, equals);
    const OptionSyntax* option = nullptr;
    for (const OptionSyntax& candidate : syntax.options) {
      if (candidate.name == name) option = &candidate;
    }
    // A flag written with a value, as in "--flag=1", is reported as unknown too.
    if (option == nullptr || (OptionArgument(*option).empty() && equals != std::string::npos)) {
      throw UsageError(command + ": unknown option " + arg);
    }
    if (OptionArgument(*option).empty()) {
      flags_.insert(name);
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // Taken as it stands even if it begins with a dash, so a negative number can follow its
      // option.
      value = args[++i];
    } else {
      throw UsageError(command + ": option " + name + " needs a value");
    }
    // Repeated values are refused, whereas a repeated flag has no further effect.
    if (values_.count(name) > 0) throw UsageError(command + ": option " + name + " given twice");
    if (!option->choices.empty()) {
      bool known = false;
      for (const std::string& choice : option->choices) known = known || choice == value;
      if (!known) {
        throw UsageError(name + ": expected " + Joined(option->choices, ", ", " or ") + ", got \"" + value + "\"");
      }
    }
    values_[name] = value;
  }
}

// Throws when the option is undeclared or is of the other kind. Flag and Value call it before
// looking anything up, so a mismatch shows on the first run, whether or not the user gave the
// option.
const OptionSyntax& CommandLine::Declared(const std::string& name, bool flag) const {
  for (const OptionSyntax& option : syntax_.options) {
    if (option.name == name && OptionArgument(option).empty() == flag) return option;
  }
  throw std::logic_error(syntax_.name + " reads " + (flag ? "a flag " : "an option ") + name +
                         " that its syntax does not declare so");
}

bool CommandLine::Given(const std::string& name) const {
  for (const OptionSyntax& option : syntax_.options) {
    if (option.name == name) return flags_.count(name) > 0 || values_.count(name) > 0;
  }
  throw std::logic_error(syntax_.name + " asks for an option " + name + " that its syntax does not declare");
}

bool CommandLine::Flag(const std::string& name) const {
  Declared(name, true);
  return flags_.count(name) > 0;
}

std::optional<std::string> CommandLine::Value(const std::string& name) const {
  Declared(name, false);
  const auto found = values_.find(name);
  // None means not given; "--name=" gives an empty string instead, which Required refuses as well.
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

std::string CommandLine::Required(const std::string& name) const {
  const auto value = Value(name);
  if (!value || value->empty()) throw UsageError(syntax_.name + ": " + name + " is required");
  return *value;
}

// The count must match exactly. When there are too many, positional_[count] is the first one in
// excess.
const std::vector<std::string>& CommandLine::Positional(std::size_t count, const std::string& what) const {
  if (positional_.size() < count) throw UsageError(syntax_.name + ": missing " + what);
  if (positional_.size() > count) throw UsageError(syntax_.name + ": unexpected argument " + positional_[count]);
  return positional_;
}

long long ParseNumber(const std::string& option, const std::string& text, long long low, long long high) {
  // strtoll sets errno on overflow but does not clear it on success, so an older error would make
  // a good number fail.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // For empty text strtoll gives 0 with end at the terminator, hence the separate test. The test
  // of *end turns away "12x", and errno catches values beyond long long.
  if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) {
    throw UsageError(option + ": expected a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", got \"" + text + "\"");
  }
  return value;
}

}  // namespace slidesaver::tool
