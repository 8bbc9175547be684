/*
 * Implements the operating-system services for Linux, where a stored name keeps the very bytes of
 * its UTF-8 text.
 */
#include "authoring/AuthoringSystem.h"

#include "platform/posix/PosixServices.h"

namespace slidesaver::authoring {

namespace fs = std::filesystem;

// The x makes fopen fail when the entry exists.
std::FILE* CreateNewFile(const fs::path& path) { return std::fopen(path.c_str(), "wbx"); }

fs::path ToolExecutable() { return fs::path(posix::SelfExecutablePath()); }

std::optional<std::string> StoredNameBytes(std::string_view utf8) { return std::string(utf8); }
std::string StoredNameEncoding() { return "bytes"; }

}  // namespace slidesaver::authoring
