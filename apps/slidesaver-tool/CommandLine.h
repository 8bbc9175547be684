// The tool's argument handling: positional arguments and --name VALUE options.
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

class CommandLine {
 public:
  // valueOptions take a value ("--out X" or "--out=X"); flags take none.
  CommandLine(const std::string& command, const std::vector<std::string>& args,
              const std::set<std::string>& valueOptions, const std::set<std::string>& flags);

  bool Help() const { return help_; }
  bool Flag(const std::string& name) const { return flags_.count(name) > 0; }
  std::optional<std::string> Value(const std::string& name) const;
  // The value of a required option.
  std::string Required(const std::string& name) const;
  // Exactly count positional arguments, described by what ("MANIFEST").
  const std::vector<std::string>& Positional(std::size_t count, const std::string& what) const;
  // Every positional argument, however many.
  const std::vector<std::string>& Positionals() const { return positional_; }

 private:
  std::string command_;
  bool help_ = false;
  std::set<std::string> flags_;
  std::map<std::string, std::string> values_;
  std::vector<std::string> positional_;
};

// A whole number in [low, high] ("--max-frames 12").
long long ParseNumber(const std::string& option, const std::string& text, long long low, long long high);

}  // namespace slidesaver::tool
