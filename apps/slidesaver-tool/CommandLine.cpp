#include "CommandLine.h"

#include <cerrno>
#include <cstdlib>

namespace slidesaver::tool {

CommandLine::CommandLine(const std::string& command, const std::vector<std::string>& args,
                         const std::set<std::string>& valueOptions, const std::set<std::string>& flags)
    : command_(command) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      positional_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      help_ = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    if (valueOptions.count(name) > 0) {
      std::string value;
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        throw UsageError(command_ + ": option " + name + " needs a value");
      }
      if (values_.count(name) > 0) throw UsageError(command_ + ": option " + name + " given twice");
      values_[name] = value;
    } else if (flags.count(name) > 0 && equals == std::string::npos) {
      flags_.insert(name);
    } else {
      throw UsageError(command_ + ": unknown option " + arg);
    }
  }
}

std::optional<std::string> CommandLine::Value(const std::string& name) const {
  const auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

std::string CommandLine::Required(const std::string& name) const {
  const auto value = Value(name);
  if (!value || value->empty()) throw UsageError(command_ + ": " + name + " is required");
  return *value;
}

const std::vector<std::string>& CommandLine::Positional(std::size_t count, const std::string& what) const {
  if (positional_.size() < count) throw UsageError(command_ + ": missing " + what);
  if (positional_.size() > count) throw UsageError(command_ + ": unexpected argument " + positional_[count]);
  return positional_;
}

long long ParseNumber(const std::string& option, const std::string& text, long long low, long long high) {
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) {
    throw UsageError(option + ": expected a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", got \"" + text + "\"");
  }
  return value;
}

}  // namespace slidesaver::tool
