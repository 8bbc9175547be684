#include "platform/posix/ProcessMediaFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/PosixServices.h"

namespace slidesaver::posix {

namespace {

constexpr const char kPrefix[] = "host-";

// The pid in a folder name host-<pid>; 0 for any other name.
pid_t PidOfFolder(const char* name) {
  if (std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) return 0;
  const char* digits = name + sizeof kPrefix - 1;
  if (*digits == '\0') return 0;
  char* end = nullptr;
  const long value = std::strtol(digits, &end, 10);
  return (*end == '\0' && value > 0) ? static_cast<pid_t>(value) : 0;
}

void RemoveFoldersOfEndedProcesses(const std::string& privateDir) {
  DIR* dir = ::opendir(privateDir.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t pid = PidOfFolder(entry->d_name);
    if (pid == 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // running (or not ours to tell)
    struct stat info {};
    const std::string path = privateDir + entry->d_name;
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()) {
      RemoveFolderAndFiles(path + "/");
    }
  }
  ::closedir(dir);
}

}  // namespace

void RemoveFolderAndFiles(const std::string& folder) {
  if (folder.empty()) return;
  // A trailing slash would make the system follow a link in the folder's place.
  const std::string dir = WithoutTrailingSlashes(folder);
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) return;
  if (DIR* listing = ::fdopendir(dirFd)) {
    while (const dirent* entry = ::readdir(listing)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      ::unlinkat(dirFd, entry->d_name, 0);  // fails on a subfolder, which stays
    }
    ::closedir(listing);  // closes dirFd
  } else {
    ::close(dirFd);
  }
  ::rmdir(dir.c_str());
}

ProcessMediaFolder::ProcessMediaFolder(const std::string& privateDir) {
  if (privateDir.empty()) return;
  RemoveFoldersOfEndedProcesses(privateDir);
  const std::string path = privateDir + kPrefix + std::to_string(::getpid());
  if (EnsurePrivateDirectory(path)) path_ = path + "/";
}

ProcessMediaFolder::~ProcessMediaFolder() { RemoveFolderAndFiles(path_); }

}  // namespace slidesaver::posix
