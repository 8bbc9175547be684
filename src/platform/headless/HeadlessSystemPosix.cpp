/*
 * Makes and removes the headless run's directory through mkdtemp and std::filesystem, and passes
 * the file, thread and picture calls straight on to the posix and decode helpers. Nothing is
 * remembered between calls: the string MakeOwnDirectory returns is what RemoveOwnDirectory needs
 * to find the directory again.
 */
#include "platform/headless/HeadlessSystem.h"

#include <cstdlib>
#include <vector>

#include "platform/posix/PosixServices.h"
#include "platform/decode/PixelMemory.h"
#include "platform/decode/PictureFileDecoder.h"

namespace slidesaver::headless {

std::string MakeOwnDirectory() {
  // A private directory of its own, so that parallel runs never meet.
  const char* tmp = std::getenv("TMPDIR");
  // A TMPDIR that is unset, empty or relative gives way to /tmp, so the result is an absolute
  // path.
  std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/slidesaver-headless-XXXXXX";
  // mkdtemp writes the chosen name over the six X's, so it needs a writable, NUL-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) return {};
  return std::string(buffer.data()) + "/";
}

void RemoveOwnDirectory(const std::string& directory) {
  // With an error code remove_all reports a failed removal here instead of throwing.
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}

std::unique_ptr<ReadableFile> OpenForReading(const std::string& path) { return posix::OpenForReading(path); }
bool FileExists(const std::string& path) { return posix::FileExists(path); }
bool RemoveFile(const std::string& path) { return posix::RemoveFile(path); }
bool WriteNewFileFrom(const std::string& path, std::uint64_t length, const ChunkSource& source) {
  return posix::WriteNewFileFrom(path, length, source);
}
void LowerThreadPriority() { posix::LowerThreadPriority(); }
void ReturnFreedMemory() { posix::ReturnFreedMemory(); }

PictureRef LoadPicture(const std::string& path) { return decode::DecodePictureFile(path, decode::PixelMemoryUse::Kept); }
std::uint64_t PictureDecodingWorkBytes(const PictureHeader& header) { return decode::DecodingWorkBytes(header); }
std::uint64_t KeptPictureBytes(std::uint64_t largestPicture) { return decode::KeptPixelMemoryBound(largestPicture); }

}  // namespace slidesaver::headless

namespace slidesaver {

HeadlessProgramFile HeadlessProgramFileOf(const std::filesystem::path& path) {
  // The directory comes without a closing slash: "/shows/a.exe" gives "/shows" and "a.exe".
  return {path.parent_path().string(), path.filename().string()};
}

}  // namespace slidesaver
