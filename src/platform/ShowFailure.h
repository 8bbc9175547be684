// The one failure type of the show: a description and the component that raised it.
#pragma once

#include <stdexcept>
#include <string>

namespace slidesaver {

class ShowFailure : public std::runtime_error {
 public:
  ShowFailure(std::string description, std::string source)
      : std::runtime_error(description), description_(std::move(description)), source_(std::move(source)) {}

  const std::string& Description() const { return description_; }
  const std::string& Source() const { return source_; }

 private:
  std::string description_;
  std::string source_;
};

// Not a failure: the system asked the program to end while the show was still
// being made ready. The show then ends quietly, before its window is shown.
struct StopBeforeShow {};

}  // namespace slidesaver
