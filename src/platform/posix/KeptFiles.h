// Small files that outlast a run, in a private directory of the user's, and
// when the running process started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace slidesaver::posix {

// The folder name inside parentDir (a private directory, ending in '/'),
// made or checked as a private directory of the user's (EnsurePrivateDirectory);
// ends in '/'; empty when it cannot be had.
std::string KeptFilesFolder(const std::string& parentDir, const std::string& name);

// Kept files longer than this are no file this program wrote.
constexpr std::size_t kKeptFileLimit = 4096;

// The text of dir + name (dir ends in '/', name is a plain name): the whole
// file when it is a regular file of the user's own of at most kKeptFileLimit
// bytes, opened without following a link; empty for anything else.
std::string ReadKeptFile(const std::string& dir, const std::string& name);

// Replaces dir + name by a file holding exactly text, mode 0600: written
// under a fresh name in dir first, then renamed onto the name, so a reader
// sees the old text or the new one, never a part, and an entry planted under
// the name (a link) is replaced, not followed. False when it cannot be done;
// then nothing of it is left in dir.
bool KeepFile(const std::string& dir, const std::string& name, std::string_view text);

// When this process started, in milliseconds since 1970 (its start after
// boot from /proc/self/stat, put on the calendar clock); 0 when not known.
std::int64_t ProcessStartTime();

}  // namespace slidesaver::posix
