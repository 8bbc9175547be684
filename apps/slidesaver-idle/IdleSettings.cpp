/*
 * Converts the user's minutes to a checked count of milliseconds in integer arithmetic, and
 * derives a watcher's pid file path from the show's path. Neither function keeps state or touches
 * the disk.
 */
#include "IdleSettings.h"

#include <cstdlib>

namespace slidesaver::idle {

namespace {

constexpr std::uint64_t kMinuteMs = 60'000;
constexpr std::uint64_t kShortestMs = 1'000;
// 604,800,000 ms, which fits 32 bits, so the cast that ends ParseIdleMinutes loses nothing.
constexpr std::uint64_t kLongestMs = 7 * 24 * 60 * kMinuteMs;

bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::uint32_t> ParseIdleMinutes(const std::string& text) {
  const std::size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  const auto allDigits = [](const std::string& part) {
    for (char c : part) {
      if (!Digit(c)) return false;
    }
    return true;
  };
  // Six digits at most keep stoull and the product (999999 * 60000) far from overflow.
  if (whole.empty() || whole.size() > 6 || !allDigits(whole)) return std::nullopt;
  if (point != std::string::npos && (fraction.empty() || fraction.size() > 6 || !allDigits(fraction))) {
    return std::nullopt;
  }
  // Exact integers: minutes * 60000, the fraction's share rounded to the nearest millisecond.
  std::uint64_t ms = std::stoull(whole) * kMinuteMs;
  if (!fraction.empty()) {
    std::uint64_t scale = 1;
    for (std::size_t i = 0; i < fraction.size(); ++i) scale *= 10;
    // "2.5" has scale 10: (5 * 60000 + 5) / 10 = 30000, added to 120000. "0.05" has scale 100, so
    // its leading zero counts: 3000 ms.
    ms += (std::stoull(fraction) * kMinuteMs + scale / 2) / scale;
  }
  if (ms < kShortestMs || ms > kLongestMs) return std::nullopt;
  return static_cast<std::uint32_t>(ms);
}

std::filesystem::path IdlePidFile(const std::filesystem::path& show) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string name = show.filename().string() + ".idle-pid";
  // For /a/b.scr the name is b.scr.idle-pid here, and /a/.b.scr.idle-pid when the variable is
  // unset or not absolute.
  if (runtime != nullptr && runtime[0] == '/') return std::filesystem::path(runtime) / "slidesaver-idle" / name;
  return show.parent_path() / ("." + name);
}

}  // namespace slidesaver::idle
