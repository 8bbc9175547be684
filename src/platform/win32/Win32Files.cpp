/*
 * Opens, tests, deletes and writes files through the wide API for paths given in the core's ANSI
 * form. Paths first go through FilePathFromCore, so a refused one fails before the file system is
 * touched. OpenFileForReading hands its handle to a Win32ReadableFile, which closes it, while
 * WriteFileNew opens and closes its own. Failures come back as null, false or an empty optional.
 */
#include "platform/win32/Win32Files.h"

#include <algorithm>
#include <vector>

#include "platform/win32/Win32Convert.h"
#include "platform/win32/Win32Text.h"

namespace slidesaver::win32 {

namespace {

// ReadFile and WriteFile move at most a DWORD at a time; stay well below.
constexpr std::size_t kChunk = std::size_t{1} << 30;

class Win32ReadableFile : public ReadableFile {
 public:
  Win32ReadableFile(HANDLE file, std::uint64_t size) : file_(file), size_(size) {}
  ~Win32ReadableFile() override { CloseHandle(file_); }
  Win32ReadableFile(const Win32ReadableFile&) = delete;
  Win32ReadableFile& operator=(const Win32ReadableFile&) = delete;

  std::uint64_t Size() const override { return size_; }

  bool ReadAt(std::uint64_t offset, void* destination, std::size_t n) override {
    auto* out = static_cast<std::uint8_t*>(destination);
    while (n > 0) {
      const DWORD want = static_cast<DWORD>(std::min(n, kChunk));
      // The position travels with each read, so none depends on an earlier one: offset 0x140000000
      // splits into Offset 0x40000000 and OffsetHigh 1.
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
      at.OffsetHigh = static_cast<DWORD>(offset >> 32);
      DWORD got = 0;
      // A read past the end of the file comes back short or fails; the answer is then false,
      // though destination may be partly filled.
      if (!ReadFile(file_, out, want, &got, &at) || got != want) return false;
      out += got;
      offset += got;
      n -= got;
    }
    return true;
  }

 private:
  HANDLE file_;
  std::uint64_t size_;
};

}  // namespace

std::optional<std::wstring> FilePathFromCore(const std::string& path) {
  std::optional<std::wstring> wide = WideFromAnsi(path);
  if (!wide || wide->empty()) return std::nullopt;
  // "CON", "NUL.jpg", "COM1" in any directory open a device, not a file.
  if (IsReservedDeviceName(*wide)) return std::nullopt;
  return wide;
}

std::unique_ptr<ReadableFile> OpenFileForReading(const std::string& path) {
  const std::optional<std::wstring> wide = FilePathFromCore(path);
  if (!wide) return nullptr;
  // The running program's own file is open for execution: share reading with it.
  HANDLE file = CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) {
    CloseHandle(file);
    return nullptr;
  }
  return std::make_unique<Win32ReadableFile>(file, static_cast<std::uint64_t>(size.QuadPart));
}

// A directory counts as existing too; an entry whose attributes cannot be read does not.
bool PathExists(const std::string& path) {
  const std::optional<std::wstring> wide = FilePathFromCore(path);
  return wide && GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool DeleteOneFile(const std::string& path) {
  const std::optional<std::wstring> wide = FilePathFromCore(path);
  // DeleteFileW removes a symbolic link itself, not its target.
  return wide && DeleteFileW(wide->c_str()) != 0;
}

bool WriteFileNew(const std::string& path, std::uint64_t length, const ChunkSource& source) {
  const std::optional<std::wstring> wide = FilePathFromCore(path);
  if (!wide) return false;
  // CREATE_NEW fails on any existing entry, so nothing is written through one.
  HANDLE file = CreateFileW(wide->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  try {
    // Inside the try because the file already exists: a failed allocation or a throwing source
    // must still reach the close and the delete below. For length 0 the loop never runs and an
    // empty file is left.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, kFileChunk)));
    for (std::uint64_t done = 0; ok && done < length;) {
      const auto want = static_cast<DWORD>(std::min<std::uint64_t>(length - done, buffer.size()));
      DWORD wrote = 0;
      ok = source(std::span<std::uint8_t>(buffer.data(), want)) &&
           WriteFile(file, buffer.data(), want, &wrote, nullptr) && wrote == want;
      done += want;
    }
  } catch (...) {
    ok = false;
  }
  // CloseHandle stands first so that it runs even when ok is false. It must precede the delete,
  // which fails while this unshared handle is open.
  ok = CloseHandle(file) && ok;
  if (!ok) DeleteFileW(wide->c_str());
  return ok;
}

}  // namespace slidesaver::win32
