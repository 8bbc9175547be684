#include "platform/win32/Win32MediaFolders.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/win32/Win32Convert.h"

namespace slidesaver::win32 {

namespace {

constexpr wchar_t kLastingFolder[] = L"slidesaver";
constexpr wchar_t kRunPrefix[] = L"run-";                   // inside the lasting folder
constexpr wchar_t kLoneRunPrefix[] = L"slidesaver-run-";    // in the temporary path itself
constexpr int kRunNames = 1000;                             // run-<pid>-0 to run-<pid>-999

bool IsPlainFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool IsPlainFile(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

std::wstring Lowered(std::wstring path) {
  if (!path.empty()) CharLowerBuffW(path.data(), static_cast<DWORD>(path.size()));
  return path;
}

// Calls visit(name, attributes) for each entry of the folder open as dir
// (but "." and ".."), read through that very handle: a search of its own
// would open the folder anew, which the handle's sharing may refuse.
template <typename Visit>
void ForEachEntry(HANDLE dir, Visit&& visit) {
  std::vector<std::uint64_t> buffer(8192);  // 64 KiB, aligned for the records
  for (bool first = true;; first = false) {
    if (!GetFileInformationByHandleEx(dir, first ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo,
                                      buffer.data(), static_cast<DWORD>(buffer.size() * sizeof buffer[0]))) {
      return;  // ERROR_NO_MORE_FILES, or nothing to be read
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    for (;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
      const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") visit(name, entry->FileAttributes);
      if (entry->NextEntryOffset == 0) break;
      bytes += entry->NextEntryOffset;
    }
  }
}

// Makes parent\<prefix><pid>-<n> for the first n that no entry has, and
// opens it; the path (ending in a backslash) and the handle, or nothing.
std::optional<std::pair<std::wstring, HANDLE>> MakeRunFolder(const std::wstring& parent, const wchar_t* prefix) {
  const std::wstring stem = parent + prefix + std::to_wstring(GetCurrentProcessId()) + L"-";
  for (int n = 0; n < kRunNames; ++n) {
    const std::wstring path = stem + std::to_wstring(n);
    if (!CreateDirectoryW(path.c_str(), nullptr)) {
      if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return std::nullopt;
    }
    // Made new; a sweep that took it before it was opened sends this on to the next name.
    HANDLE handle = OpenPlainFolder(path, FILE_LIST_DIRECTORY);
    if (handle != INVALID_HANDLE_VALUE) return std::make_pair(path + L"\\", handle);
  }
  return std::nullopt;
}

}  // namespace

HANDLE OpenPlainFolder(const std::wstring& dir, DWORD access) {
  HANDLE handle = CreateFileW(dir.c_str(), access | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) return handle;
  BY_HANDLE_FILE_INFORMATION info{};
  // The handle is on the entry itself, which cannot be removed or renamed
  // while it is open: the path names that same entry. (Wine opens the target
  // of a link in the entry's place, and shows the link only through the path.)
  if (!GetFileInformationByHandle(handle, &info) || !IsPlainFolder(info.dwFileAttributes) ||
      !IsPlainFolder(GetFileAttributesW(dir.c_str()))) {
    CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

void SweepRunFolders(const std::wstring& lasting, HANDLE lastingHandle) {
  std::vector<std::wstring> runs;
  ForEachEntry(lastingHandle, [&](const std::wstring& name, DWORD attributes) {
    if (name.starts_with(kRunPrefix) && IsPlainFolder(attributes)) runs.push_back(lasting + name);
  });
  for (const std::wstring& folder : runs) {
    // Asking for deletion fails while a running player holds its folder
    // (without sharing deletion); once open, no one can swap the folder.
    HANDLE handle = OpenPlainFolder(folder, DELETE | FILE_LIST_DIRECTORY);
    if (handle == INVALID_HANDLE_VALUE) continue;
    std::vector<std::wstring> files;
    ForEachEntry(handle, [&](const std::wstring& name, DWORD attributes) {
      if (IsPlainFile(attributes)) files.push_back(folder + L"\\" + name);
    });
    for (const std::wstring& file : files) DeleteFileW(file.c_str());
    CloseHandle(handle);
    RemoveDirectoryW(folder.c_str());  // only when empty; a link in its place would be removed, not followed
  }
}

MediaFolders::MediaFolders(const std::string& temp) {
  const std::optional<std::wstring> wideTemp = WideFromAnsi(temp);
  if (!wideTemp || wideTemp->empty() || wideTemp->back() != L'\\') return;
  const std::wstring lasting = *wideTemp + kLastingFolder;
  CreateDirectoryW(lasting.c_str(), nullptr);  // made if missing; what is there is checked below
  lastingHandle_ = OpenPlainFolder(lasting, FILE_LIST_DIRECTORY);
  std::optional<std::pair<std::wstring, HANDLE>> run;
  if (lastingHandle_ != INVALID_HANDLE_VALUE) {
    SweepRunFolders(lasting + L"\\", lastingHandle_);
    run = MakeRunFolder(lasting + L"\\", kRunPrefix);
  } else {
    // No lasting folder to be had: the run has one of a fresh name in the
    // temporary path, which takes the music along at the end.
    run = MakeRunFolder(*wideTemp, kLoneRunPrefix);
  }
  if (!run) return;
  runHandle_ = run->second;
  // The folders' names are ASCII: the core form is the temporary path's and theirs.
  pictures_ = temp + std::string(run->first.begin() + static_cast<std::ptrdiff_t>(wideTemp->size()), run->first.end());
  music_ = lastingHandle_ != INVALID_HANDLE_VALUE ? temp + "slidesaver\\" : pictures_;
}

MediaFolders::~MediaFolders() {
  for (const auto& [key, path] : created_) DeleteFileW(path.c_str());
  if (runHandle_ != INVALID_HANDLE_VALUE) {
    CloseHandle(runHandle_);
    if (const std::optional<std::wstring> run = WideFromAnsi(pictures_)) RemoveDirectoryW(run->c_str());
  }
  if (lastingHandle_ != INVALID_HANDLE_VALUE) CloseHandle(lastingHandle_);
}

void MediaFolders::Created(const std::string& path) {
  if (pictures_.empty() || path.compare(0, pictures_.size(), pictures_) != 0) return;
  if (const std::optional<std::wstring> wide = WideFromAnsi(path)) created_[Lowered(*wide)] = *wide;
}

void MediaFolders::Removed(const std::string& path) {
  if (const std::optional<std::wstring> wide = WideFromAnsi(path)) created_.erase(Lowered(*wide));
}

}  // namespace slidesaver::win32
