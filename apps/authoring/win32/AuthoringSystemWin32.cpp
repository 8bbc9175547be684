/*
 * Covers on Windows the creation of a file that must not exist yet, the path of the running
 * program, and names as bytes of the system's ANSI code page.
 */
#include "authoring/AuthoringSystem.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <vector>

#include "platform/win32/Win32Convert.h"

namespace slidesaver::authoring {

namespace fs = std::filesystem;

std::FILE* CreateNewFile(const fs::path& path) {
  // _O_EXCL makes this fail when the path already exists, so no file is overwritten.
  const int fd = _wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) _close(fd);
  return file;
}

fs::path ToolExecutable() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return fs::path(std::wstring(buffer.data(), n));
    // A full buffer means a cut path. The size doubles from 260 to 33280, and a path that does not
    // fit even then gives an empty result.
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::string> StoredNameBytes(std::string_view utf8) {
  // MultiByteToWideChar fails on a length of 0, which would look like invalid UTF-8 below.
  if (utf8.empty()) return std::string();
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                    nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return win32::AnsiFromWideExact(wide);
}

std::string StoredNameEncoding() { return "the system's ANSI code page (" + std::to_string(GetACP()) + ")"; }


}  // namespace slidesaver::authoring
