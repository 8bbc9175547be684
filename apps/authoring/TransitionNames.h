// The names by which manifests and `info` call the transition codes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace slidesaver::authoring {

struct TransitionName {
  std::int32_t code;
  const char* name;
};

// Codes 0 (the cut) to 10, in code order.
std::span<const TransitionName> TransitionNames();

// The code of a name ("slide-from-left" -> 5), or nothing for an unknown name.
std::optional<std::int32_t> TransitionCode(std::string_view name);

// The name of a code, or "none" for a code that selects no transition.
const char* TransitionNameOf(std::int32_t code);

}  // namespace slidesaver::authoring
