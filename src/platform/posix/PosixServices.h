// POSIX pieces shared by the Linux backends (sdl, headless): files, the
// user's private temporary directory, the single-instance lock, the program path.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/Platform.h"

namespace slidesaver::posix {

std::unique_ptr<ReadableFile> OpenForReading(const std::string& path);
bool FileExists(const std::string& path);
bool RemoveFile(const std::string& path);
// O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600; a partly written file is removed.
bool WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes);

// The directory private to this user, created with mode 0700 if missing:
// $XDG_RUNTIME_DIR/slidesaver when that names a directory the user owns,
// otherwise slidesaver-<uid> inside $TMPDIR or /tmp. Empty when it cannot be
// had: it exists but is a link, not a directory, or owned by someone else.
// Ends in '/'.
std::string PrivateTempDir();

// Checks (or creates with mode 0700) dir as a private directory of this user.
bool EnsurePrivateDirectory(const std::string& dir);

// Holds an exclusive lock, keyed by key, in directory lockDir for as long as
// the object lives. Acquired() is false when another process holds it.
class InstanceLock {
 public:
  InstanceLock(const std::string& lockDir, const std::string& key);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  bool Acquired() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The machine's physical memory in bytes; 0 when it cannot be told.
std::uint64_t PhysicalMemory();

// The running program's file (/proc/self/exe), split into directory and name.
struct ProgramLocation {
  std::string directory;
  std::string fileName;
};
ProgramLocation SplitPath(const std::string& path);
std::string SelfExecutablePath();

}  // namespace slidesaver::posix
