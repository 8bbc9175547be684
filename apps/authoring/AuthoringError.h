// The one failure type of the authoring side.
#pragma once

#include <stdexcept>

namespace slidesaver::authoring {

// Every failure of the authoring side: one line that says what is wrong.
class AuthoringError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace slidesaver::authoring
