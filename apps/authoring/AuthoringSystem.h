// What the authoring side needs from the operating system it runs on, one
// Linux and one Windows implementation: creating a new file, the tool's own
// path, paths from UTF-8 text and back, and the bytes of a name stored in a show.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace slidesaver::authoring {

// Creates and opens a new file for binary writing, never through an existing
// entry; nullptr with errno set (EEXIST when the name is taken) on failure.
std::FILE* CreateNewFile(const std::filesystem::path& path);

// The running tool's own executable; empty when it cannot be told.
std::filesystem::path ToolExecutable();

// A path from a UTF-8 text (a command-line argument, a manifest's string) and
// back; on Linux both are the bytes as they are, on Windows UTF-16 in between.
inline std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The bytes under which a name (UTF-8) is stored in a show, in the encoding the
// player reads names in: the bytes themselves on Linux, the system's ANSI code
// page on Windows. Nothing when the name cannot be written in it.
std::optional<std::string> StoredNameBytes(std::string_view utf8);
// That encoding, for messages: "the system's ANSI code page (1252)".
std::string StoredNameEncoding();

}  // namespace slidesaver::authoring
