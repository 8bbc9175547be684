// What the idle watcher and the tool's install agree on: how long idle is
// (minutes, as the user gives them) and where a running watcher says so.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace slidesaver::idle {

// The idle time of "--after MINUTES": a count of minutes, a fraction allowed
// ("10", "2.5", "0.05"), in milliseconds; none for anything else and for
// times under a second or over a week.
std::optional<std::uint32_t> ParseIdleMinutes(const std::string& text);

constexpr std::uint32_t kDefaultIdleMinutes = 10;

// The file a watcher for the show holds locked while it runs, with its
// process id in it: in the user's runtime directory (one per machine and
// login), else beside the show.
std::filesystem::path IdlePidFile(const std::filesystem::path& show);

}  // namespace slidesaver::idle
