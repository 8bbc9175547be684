/*
 * Maps transition codes to names and back through one table, built from the registered effects on
 * first use and then shared by all lookups.
 */
#include "authoring/TransitionNames.h"

#include <array>

#include "effects/EffectModule.h"

namespace slidesaver::authoring {

namespace {

// The cut, then the registered transitions by their own names.
const std::array<TransitionName, 11>& Names() {
  static const std::array<TransitionName, 11> names = [] {
    std::array<TransitionName, 11> table{};
    table[0] = {0, "cut"};
    for (const EffectInfo& effect : Effects()) {
      // The code is the index. Codes outside 1 to 10 are skipped, which keeps the cut in slot 0.
      if (effect.code >= 1 && effect.code <= 10) table[static_cast<std::size_t>(effect.code)] = {effect.code, effect.name};
    }
    return table;
  }();
  return names;
}

}  // namespace

std::span<const TransitionName> TransitionNames() { return Names(); }

std::optional<std::int32_t> TransitionCode(std::string_view name) {
  for (const TransitionName& entry : Names()) {
    // A slot without a registered effect has a null name, which must not be compared as a string.
    if (entry.name != nullptr && name == entry.name) return entry.code;
  }
  return std::nullopt;
}

const char* TransitionNameOf(std::int32_t code) {
  if (code < 0 || code >= static_cast<std::int32_t>(Names().size())) return "none";
  return Names()[static_cast<std::size_t>(code)].name;
}

}  // namespace slidesaver::authoring
