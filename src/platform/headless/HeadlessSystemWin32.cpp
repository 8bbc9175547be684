/*
 * Does the headless run's system work with wide paths and hands results back as ANSI strings; most
 * file and picture calls go on to the win32 helpers. MakeOwnDirectory gives out a directory only
 * if its name converts to ANSI, since RemoveOwnDirectory must convert that string back to find it.
 * The picture decoder is the one object kept between calls.
 */
#include <windows.h>

#include "platform/headless/HeadlessSystem.h"
#include "platform/win32/Win32Convert.h"
#include "platform/win32/Win32Files.h"
#include "platform/win32/Win32PictureDecoder.h"
#include "platform/win32/Win32Text.h"

namespace slidesaver::headless {

std::string MakeOwnDirectory() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  // On success n is the length without the NUL; a larger value is the size needed, and temp then
  // holds no usable path.
  if (n == 0 || n > MAX_PATH) return {};
  // The process id keeps parallel runs apart and the attempt varies the name: at tick 5000 the
  // tries run from 5000 to 5099.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::wstring dir = std::wstring(temp, n) + L"slidesaver-headless-" + std::to_wstring(GetCurrentProcessId()) +
                             L"-" + std::to_wstring(GetTickCount() + attempt);
    if (CreateDirectoryW(dir.c_str(), nullptr)) {
      const std::string core = win32::AnsiPathFromSystem(dir);
      if (core.empty()) {
        // The caller gets no name to remove it by, so the still empty directory goes now.
        RemoveDirectoryW(dir.c_str());
        return {};
      }
      return core + "\\";
    }
    // Only a name already taken is worth another try; other errors end the search.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

void RemoveOwnDirectory(const std::string& directory) {
  const std::optional<std::wstring> wide = win32::WideFromAnsi(directory);
  if (!wide) return;
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(*wide), ignored);
}

std::unique_ptr<ReadableFile> OpenForReading(const std::string& path) { return win32::OpenFileForReading(path); }
bool FileExists(const std::string& path) { return win32::PathExists(path); }
bool RemoveFile(const std::string& path) { return win32::DeleteOneFile(path); }
bool WriteNewFileFrom(const std::string& path, std::uint64_t length, const ChunkSource& source) {
  return win32::WriteFileNew(path, length, source);
}
void LowerThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }
void ReturnFreedMemory() {}

PictureRef LoadPicture(const std::string& path) {
  // Made on the first call, it holds COM on that thread, as the player's decoder does.
  static const win32::Win32PictureDecoder decoder;
  return decoder.Load(path);
}
std::uint64_t PictureDecodingWorkBytes(const PictureHeader& header) { return win32::DecodingWorkBytes(header); }
std::uint64_t KeptPictureBytes(std::uint64_t) { return 0; }

}  // namespace slidesaver::headless

namespace slidesaver {

HeadlessProgramFile HeadlessProgramFileOf(const std::filesystem::path& path) {
  // Made absolute first, so a bare file name still yields a directory.
  const std::string core = win32::AnsiPathFromSystem(std::filesystem::absolute(path).wstring());
  if (core.empty()) return {};
  const win32::PathParts<char> parts = win32::SplitProgramPath(std::string_view(core));
  return {parts.directory, parts.fileName};
}

}  // namespace slidesaver
