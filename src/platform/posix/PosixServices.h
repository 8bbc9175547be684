// POSIX pieces shared by the Linux backends (sdl, x11, headless): files, the
// user's private temporary directory, the single-instance lock, the program path.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace slidesaver::posix {

std::unique_ptr<ReadableFile> OpenForReading(const std::string& path);
bool FileExists(const std::string& path);
bool RemoveFile(const std::string& path);
// O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600; a partly written file is removed.
bool WriteNewFileFrom(const std::string& path, std::uint64_t length, const ChunkSource& source);

// The user's private directories. Each is refused (empty) when it is a link,
// not a directory or not the user's own; one that exists is made mode 0700
// before it is used, one that is missing is made so. All end in '/'.
//
// $XDG_RUNTIME_DIR/slidesaver, when $XDG_RUNTIME_DIR is a directory the user
// owns and no one else may write in (usually a RAM-backed tmpfs).
std::string RuntimePrivateDir();
// $XDG_CACHE_HOME/slidesaver, or ~/.cache/slidesaver: on disk, in the user's home.
std::string CachePrivateDir();
// The user's lasting private directory: the runtime one, else the cache one;
// empty when neither can be had. The single-instance lock lives here.
// The path without the slashes at its end ("/" stays).
std::string WithoutTrailingSlashes(std::string path);

std::string PrivateTempDir();
// The temporary folder that all users share: $TMPDIR when it is an absolute
// path, else /tmp. Ends in '/'.
std::string SharedTempDir();
// The bytes that an unprivileged user may still write in dir's file system.
std::optional<std::uint64_t> FreeSpace(const std::string& dir);

// Checks (or creates with mode 0700) dir as a private directory of this user,
// and makes its mode 0700 if it was anything else.
bool EnsurePrivateDirectory(const std::string& dir);

// Holds an exclusive lock, keyed by key, in directory lockDir for as long as
// the object lives. Acquired() is false when another process holds it. An
// entry under the lock's name that is not the user's own file is replaced.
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

// The memory available now in bytes (MemAvailable of /proc/meminfo, else the
// free pages); 0 when it cannot be told.
std::uint64_t AvailableMemory();
// The MemAvailable line of a /proc/meminfo text in bytes; 0 without one.
std::uint64_t MemAvailableOf(std::string_view meminfo);
// The calling thread at a lower scheduling priority (nice 10).
void LowerThreadPriority();
// Freed heap memory back to the system (glibc keeps it otherwise).
void ReturnFreedMemory();

// Milliseconds of the monotonic clock since its first reading in this
// process, 32 bits (they wrap after 49.7 days).
std::uint32_t MillisecondTicks();

// The running program's file (/proc/self/exe), split into directory and name.
struct ProgramLocation {
  std::string directory;
  std::string fileName;
};
ProgramLocation SplitPath(const std::string& path);
std::string SelfExecutablePath();

}  // namespace slidesaver::posix
