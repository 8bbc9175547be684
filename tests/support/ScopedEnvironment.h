// Environment variables set for one test and put back after it.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace slidesaver::testing {

class ScopedEnvironment {
 public:
  // value nullptr: the variable taken out.
  void Set(const char* name, const std::string* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
    if (value != nullptr) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had) {
        ::setenv(it->name, it->value.c_str(), 1);
      } else {
        ::unsetenv(it->name);
      }
    }
  }

 private:
  struct Saved {
    const char* name;
    bool had;
    std::string value;
  };
  std::vector<Saved> saved_;
};

}  // namespace slidesaver::testing
