#include "platform/posix/KeptFiles.h"

#include "platform/posix/PosixServices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <vector>

namespace slidesaver::posix {

namespace {

bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::int64_t Millis(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);  // cannot fail for these two clocks
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

std::string KeptFilesFolder(const std::string& parentDir, const std::string& name) {
  if (parentDir.empty() || !PlainName(name)) return {};
  // Named without a slash at its end, so that a link in its place is not followed.
  const std::string folder = parentDir + name;
  return EnsurePrivateDirectory(folder) ? folder + "/" : std::string();
}

std::string ReadKeptFile(const std::string& dir, const std::string& name) {
  if (dir.empty() || !PlainName(name)) return {};
  // O_NONBLOCK: a FIFO planted under the name must not hold the show up.
  const int fd = ::open((dir + name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      static_cast<std::uint64_t>(st.st_size) <= kKeptFileLimit) {
    // One read more than the limit, so a file that grew past it is seen to.
    char buffer[kKeptFileLimit + 1];
    ssize_t n = 0;
    do {
      n = ::read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n >= 0 && static_cast<std::size_t>(n) <= kKeptFileLimit) text.assign(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

bool KeepFile(const std::string& dir, const std::string& name, std::string_view text) {
  if (dir.empty() || !PlainName(name)) return false;
  std::string temporary = dir + "." + name + "-XXXXXX";
  std::vector<char> path(temporary.begin(), temporary.end());
  path.push_back('\0');
  // mkstemp: a new file of a fresh name (O_EXCL), mode 0600.
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd == -1) return false;
  // A record is a line: one write puts it all in the new file, or fails.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (::close(fd) != 0) ok = false;
  // rename replaces the entry itself: a link there is not followed.
  if (ok) ok = ::rename(path.data(), (dir + name).c_str()) == 0;
  if (!ok) ::unlink(path.data());
  return ok;
}

std::int64_t ProcessStartTime() {
  std::FILE* file = std::fopen("/proc/self/stat", "re");
  if (file == nullptr) return 0;
  char buffer[1024];
  const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  const std::string_view stat(buffer, n);
  // The fields after the command name, which may hold anything but ends in ')'.
  const std::size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return 0;
  std::string_view rest = stat.substr(close + 1);
  // Field 22, starttime, is the 20th after the name.
  for (int field = 0; field < 19; ++field) {
    const std::size_t space = rest.find(' ', 1);
    if (space == std::string_view::npos) return 0;
    rest.remove_prefix(space);
  }
  rest.remove_prefix(1);
  unsigned long long ticks = 0;
  if (std::from_chars(rest.data(), rest.data() + rest.size(), ticks).ec != std::errc()) return 0;
  const long perSecond = ::sysconf(_SC_CLK_TCK);
  if (perSecond <= 0) return 0;
  const auto sinceBoot = static_cast<std::int64_t>(ticks * 1000 / static_cast<unsigned long long>(perSecond));
  return Millis(CLOCK_REALTIME) - (Millis(CLOCK_BOOTTIME) - sinceBoot);
}

}  // namespace slidesaver::posix
