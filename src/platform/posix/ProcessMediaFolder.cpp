#include "platform/posix/ProcessMediaFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/posix/PosixServices.h"

namespace slidesaver::posix {

namespace {

// The folder's lock, open at dirFd, taken without waiting: the lock file's
// descriptor, or -1 when another process holds it or it cannot be had. A
// folder without a lock file gets one. The lock counts only while its file is
// still the one under the lock's name: a sweep that removed the folder in the
// meantime leaves the lock on a file no one else can reach.
int TakeFolderLock(int dirFd) {
  const int fd = ::openat(dirFd, kFolderLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  // (Both are in the one directory, so on one file system.)
  struct stat held {};
  struct stat named {};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 ||
      ::fstatat(dirFd, kFolderLockName, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_ino != held.st_ino) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Unlinks every entry of the folder open at dirFd but its subfolders.
void RemoveEntries(int dirFd) {
  const int listingFd = ::dup(dirFd);
  if (listingFd < 0) return;
  DIR* listing = ::fdopendir(listingFd);
  if (listing == nullptr) {
    ::close(listingFd);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    ::unlinkat(dirFd, entry->d_name, 0);  // fails on a subfolder, which stays
  }
  ::closedir(listing);
}

}  // namespace

void SweepFreeFolders(const std::string& parentDir, const std::string& prefix) {
  const int parentFd = ::open(parentDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) return;
  const int listingFd = ::dup(parentFd);
  DIR* listing = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
  if (listing == nullptr) {
    if (listingFd >= 0) ::close(listingFd);
    ::close(parentFd);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const char* name = entry->d_name;
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0 || name[prefix.size()] == '\0') continue;
    // The folder itself, never a link in its place; this user's own only.
    const int dirFd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) continue;
    struct stat info {};
    if (::fstat(dirFd, &info) == 0 && info.st_uid == ::geteuid()) {
      // Held until the folder is gone, so that no player takes it up meanwhile.
      const int lockFd = TakeFolderLock(dirFd);
      if (lockFd >= 0) {
        RemoveEntries(dirFd);
        ::unlinkat(parentFd, name, AT_REMOVEDIR);
        ::close(lockFd);
      }
    }
    ::close(dirFd);
  }
  ::closedir(listing);
  ::close(parentFd);
}

void RemoveFolderAndFiles(const std::string& folder) {
  if (folder.empty()) return;
  // A trailing slash would make the system follow a link in the folder's place.
  const std::string dir = WithoutTrailingSlashes(folder);
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) return;
  RemoveEntries(dirFd);
  ::close(dirFd);
  ::rmdir(dir.c_str());
}

ProcessMediaFolder::ProcessMediaFolder(const std::string& parentDir, const std::string& prefix) {
  if (parentDir.empty()) return;
  SweepFreeFolders(parentDir, prefix);
  // Another player's sweep may take a folder in the moment between its
  // making and its lock, and remove it: then another one is made.
  for (int attempt = 0; attempt < 3 && lockFd_ < 0; ++attempt) {
    std::string path = parentDir + prefix + "XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) return;  // mode 0700, a name no one had
    const int dirFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) continue;
    lockFd_ = TakeFolderLock(dirFd);
    ::close(dirFd);
    if (lockFd_ >= 0) path_ = path + "/";
  }
}

ProcessMediaFolder::~ProcessMediaFolder() {
  // The lock goes last: until the folder is gone no sweep can take it.
  RemoveFolderAndFiles(path_);
  if (lockFd_ >= 0) ::close(lockFd_);
}

std::unique_ptr<ProcessMediaFolder> FreshPrivateFolder() {
  return std::make_unique<ProcessMediaFolder>(SharedTempDir(), "slidesaver-" + std::to_string(::geteuid()) + "-");
}

}  // namespace slidesaver::posix
