// The tool's argument handling. Each command is described once, as data
// (CommandSyntax): its usage lines, its options with their arguments and help,
// and its words before and after them. The parser accepts exactly the options
// of that table and --help prints them from it, so the two cannot drift; a
// page generator can walk the same tables.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace slidesaver::tool {

// A mistake on the command line; main prints it with a pointer to --help.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OptionSyntax {
  std::string name;      // "--out"
  std::string argument;  // what its value is ("SHOW"); empty for a flag
  std::string help;      // one paragraph, wrapped when printed
  // The only values it takes, when it takes a fixed set ("contain", "cover",
  // "none"); then the argument shows them as "contain|cover|none".
  std::vector<std::string> choices = {};
};

struct UsageLine {
  std::string arguments;  // what follows the command's name: "SHOW --out DIR [options]"
  std::string summary;    // a few words for the tool's list of commands
};

struct CommandSyntax {
  std::string name;              // "pack"
  std::vector<UsageLine> usage;  // at least one
  std::string description;       // text as printed, before the options
  std::vector<OptionSyntax> options;
  std::string notes = {};  // text as printed, after the options
  bool linuxOnly = false;  // left out of the tool's --help on other systems
};

// The argument an option shows in help and usage: the choices joined by '|'
// when it has them, else its argument.
std::string OptionArgument(const OptionSyntax& option);

// "usage: slidesaver-tool NAME ...", the description, the options with their
// help wrapped beside them, and the notes.
std::string HelpText(const CommandSyntax& command);

// The tool's own --help: every command's usage lines with their summaries.
// Commands for Linux only are left out where the tool is not built for Linux.
std::string ToolHelpText(const std::vector<const CommandSyntax*>& commands);

class CommandLine {
 public:
  // Options take a value ("--out X" or "--out=X") when their syntax names an
  // argument; a value outside an option's choices is a UsageError.
  CommandLine(const CommandSyntax& syntax, const std::vector<std::string>& args);

  bool Help() const { return help_; }
  // Flag and Value name an option of the syntax; any other name is a fault of
  // the program (std::logic_error), so no command can read an option its help
  // does not list.
  bool Flag(const std::string& name) const;
  // Whether the option, flag or not, is on the line.
  bool Given(const std::string& name) const;
  std::optional<std::string> Value(const std::string& name) const;
  // The value of a required option.
  std::string Required(const std::string& name) const;
  // Exactly count positional arguments, described by what ("MANIFEST").
  const std::vector<std::string>& Positional(std::size_t count, const std::string& what) const;
  // Every positional argument, however many.
  const std::vector<std::string>& Positionals() const { return positional_; }

 private:
  const OptionSyntax& Declared(const std::string& name, bool flag) const;

  const CommandSyntax& syntax_;
  bool help_ = false;
  std::set<std::string> flags_;
  std::map<std::string, std::string> values_;
  std::vector<std::string> positional_;
};

// A whole number in [low, high] ("--max-frames 12").
long long ParseNumber(const std::string& option, const std::string& text, long long low, long long high);

}  // namespace slidesaver::tool
