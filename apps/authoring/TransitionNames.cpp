#include "TransitionNames.h"

#include <array>

namespace slidesaver::authoring {

namespace {

constexpr std::array<TransitionName, 11> kNames{{
    {0, "cut"},
    {1, "split-left-right"},
    {2, "split-up-down"},
    {3, "random-tiles"},
    {4, "blinds"},
    {5, "slide-from-left"},
    {6, "slide-from-right"},
    {7, "slide-from-top"},
    {8, "slide-from-bottom"},
    {9, "spiral-tiles"},
    {10, "reveal-from-center"},
}};

}  // namespace

std::span<const TransitionName> TransitionNames() { return kNames; }

std::optional<std::int32_t> TransitionCode(std::string_view name) {
  for (const TransitionName& entry : kNames) {
    if (name == entry.name) return entry.code;
  }
  return std::nullopt;
}

const char* TransitionNameOf(std::int32_t code) {
  if (code < 0 || code >= static_cast<std::int32_t>(kNames.size())) return "none";
  return kNames[static_cast<std::size_t>(code)].name;
}

}  // namespace slidesaver::authoring
