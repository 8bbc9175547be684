#include "platform/posix/PosixServices.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#ifdef __GLIBC__
#include <dlfcn.h>
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace slidesaver::posix {

namespace {

class PosixFile : public ReadableFile {
 public:
  PosixFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~PosixFile() override { ::close(fd_); }
  std::uint64_t Size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, void* destination, std::size_t n) override {
    auto* out = static_cast<char*>(destination);
    while (n > 0) {
      const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      out += got;
      offset += static_cast<std::uint64_t>(got);
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
  std::uint64_t size_;
};

}  // namespace

std::unique_ptr<ReadableFile> OpenForReading(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd, static_cast<std::uint64_t>(st.st_size));
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool WriteNewFileFrom(const std::string& path, std::uint64_t length, const ChunkSource& source) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  try {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, kFileChunk)));
    for (std::uint64_t done = 0; ok && done < length;) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, buffer.size()));
      if (!source(std::span<std::uint8_t>(buffer.data(), n))) {
        ok = false;
        break;
      }
      const std::uint8_t* data = buffer.data();
      std::size_t left = n;
      while (left > 0) {
        const ssize_t put = ::write(fd, data, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
          ok = false;
          break;
        }
        data += put;
        left -= static_cast<std::size_t>(put);
      }
      done += n;
    }
  } catch (...) {
    ok = false;
  }
  if (::close(fd) != 0) ok = false;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

bool EnsurePrivateDirectory(const std::string& dir) {
  if (dir.empty()) return false;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // Opened without following a link, so the checks and the mode change below
  // apply to the very directory that was checked.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
  // The directory is the user's own: whatever mode it was left with, no one
  // else may enter it from now on.
  if (ok && (st.st_mode & 07777) != 0700) ok = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  return ok;
}

namespace {

// An absolute path naming a directory of this user that no one else may
// create entries in.
bool IsOwnedClosedDirectory(const char* path) {
  struct stat st {};
  return path != nullptr && path[0] == '/' && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string PrivateSubdirectory(const std::string& base, const char* name) {
  const std::string dir = (base == "/" ? "" : base) + "/" + name;
  return EnsurePrivateDirectory(dir) ? dir + "/" : std::string();
}

}  // namespace

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string RuntimePrivateDir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!IsOwnedClosedDirectory(runtime)) return {};
  return PrivateSubdirectory(WithoutTrailingSlashes(runtime), "slidesaver");
}

std::string CachePrivateDir() {
  std::string base;
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  if (cache != nullptr && cache[0] == '/') {
    base = WithoutTrailingSlashes(cache);
  } else if (home != nullptr && home[0] == '/') {
    base = (WithoutTrailingSlashes(home) == "/" ? "" : WithoutTrailingSlashes(home)) + "/.cache";
  } else {
    return {};
  }
  // The cache folder itself is made the way the base directory rules say,
  // for the user alone; one that exists is left as it is.
  if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return PrivateSubdirectory(base, "slidesaver");
}

std::string PrivateTempDir() {
  std::string dir = RuntimePrivateDir();
  if (dir.empty()) dir = CachePrivateDir();
  return dir;
}

std::string SharedTempDir() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = (tmp != nullptr && tmp[0] == '/') ? WithoutTrailingSlashes(tmp) : "/tmp";
  return base == "/" ? base : base + "/";
}

std::optional<std::uint64_t> FreeSpace(const std::string& dir) {
  struct statvfs fs {};
  if (::statvfs(dir.c_str(), &fs) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
}

InstanceLock::InstanceLock(const std::string& lockDir, const std::string& key) {
  if (lockDir.empty()) return;
  // FNV-1a, so that every build of the program names the same lock for a path.
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (unsigned char c : key) hash = (hash ^ c) * 0x100000001B3ull;
  char name[64];
  std::snprintf(name, sizeof name, "instance-%016llx.lock", static_cast<unsigned long long>(hash));
  const std::string path = lockDir + name;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    // Something left under the lock's name that is not this user's own file
    // (from a time the directory stood open) is put aside for a new one.
    if (fd >= 0) ::close(fd);
    ::unlink(path.c_str());
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

void LowerThreadPriority() {
  // On Linux a thread has a nice value of its own.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
}

#ifdef __GLIBC__
namespace {

// Whether glibc's own allocator serves this program. Under a sanitizer's or
// a preloaded allocator glibc's heap holds nothing of ours, and its trim
// would first set that heap up on the calling thread as if it were the main
// one, which breaks glibc's count of the heap's threads when they end.
bool GlibcAllocatorInUse() {
  static const bool inUse = [] {
    void* libc = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (libc == nullptr) return false;
    const bool same = ::dlsym(libc, "malloc") == ::dlsym(RTLD_DEFAULT, "malloc");
    ::dlclose(libc);
    return same;
  }();
  return inUse;
}

}  // namespace
#endif

void ReturnFreedMemory() {
#ifdef __GLIBC__
  if (GlibcAllocatorInUse()) ::malloc_trim(0);
#endif
}

std::uint32_t MillisecondTicks() {
  using std::chrono::steady_clock;
  static const steady_clock::time_point start = steady_clock::now();
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - start).count());
}

std::uint64_t MemAvailableOf(std::string_view meminfo) {
  constexpr std::string_view key = "MemAvailable:";
  std::size_t at = 0;
  while (at < meminfo.size()) {
    const std::size_t end = std::min(meminfo.find('\n', at), meminfo.size());
    const std::string_view line = meminfo.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with(key)) continue;
    std::uint64_t kib = 0;
    const char* first = line.data() + key.size();
    const char* last = line.data() + line.size();
    while (first < last && *first == ' ') ++first;
    const auto [next, error] = std::from_chars(first, last, kib);
    if (error != std::errc() || std::string_view(next, static_cast<std::size_t>(last - next)) != " kB") return 0;
    return kib > (UINT64_MAX >> 10) ? UINT64_MAX : kib << 10;
  }
  return 0;
}

std::uint64_t AvailableMemory() {
  // MemAvailable counts the page cache and whatever else the kernel can
  // reclaim; the free pages alone would understate it by far.
  if (const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC); fd >= 0) {
    char buffer[8192];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n > 0) {
      if (const std::uint64_t bytes = MemAvailableOf(std::string_view(buffer, static_cast<std::size_t>(n)))) {
        return bytes;
      }
    }
  }
  const long pages = ::sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

ProgramLocation SplitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  if (slash == 0) return {"/", path.substr(1)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string SelfExecutablePath() {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

}  // namespace slidesaver::posix
