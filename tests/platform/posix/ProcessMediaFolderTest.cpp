// Players side by side in hosts' windows each keep their media in a folder of
// their own, held by a lock for their life, and sweep away the folders whose
// lock is free, whatever machine or PID namespace made them.
#include "platform/posix/ProcessMediaFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace slidesaver {
namespace {

namespace fs = std::filesystem;

class ProcessMediaFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/slidesaver-folder-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = std::string(pattern) + "/";
  }
  void TearDown() override {
    for (const int fd : held_) ::close(fd);
    fs::remove_all(dir_);
  }

  static void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

  // Whether some open file holds the lock of the folder (flock locks of two
  // opens conflict within one process too).
  static bool LockHeld(const std::string& folder) {
    const int fd = ::open((folder + "/" + posix::kFolderLockName).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
  }

  // The folder's lock held as another player would, one whose pid means
  // nothing here (another PID namespace, another machine).
  void HoldLock(const std::string& folder) {
    const int fd = ::open((folder + "/" + posix::kFolderLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    held_.push_back(fd);
  }

  // A pid that no process has now: a child that has been reaped.
  static pid_t EndedPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
  }

  std::string dir_;
  std::vector<int> held_;
};

TEST_F(ProcessMediaFolderTest, OwnFolderIsFreshHeldAndGoesWithTheObject) {
  std::string path;
  {
    posix::ProcessMediaFolder folder(dir_, posix::kHostFolderPrefix);
    path = folder.Path();
    ASSERT_EQ(path.rfind(dir_ + "host-", 0), 0u) << path;
    EXPECT_EQ(path.size(), dir_.size() + std::string("host-XXXXXX/").size()) << path;
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(LockHeld(path));
    Touch(path + "bgm.midi");  // the music stays until the process ends
    Touch(path + "0");
    // A second player beside it, in this process or any other: a folder of
    // its own, and the first one's left alone.
    posix::ProcessMediaFolder beside(dir_, posix::kHostFolderPrefix);
    EXPECT_NE(beside.Path(), path);
    EXPECT_FALSE(beside.Path().empty());
    EXPECT_TRUE(fs::exists(path + "0"));
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::is_empty(dir_));
  EXPECT_EQ(posix::ProcessMediaFolder("", posix::kHostFolderPrefix).Path(), "");
}

TEST_F(ProcessMediaFolderTest, SweepsOnlyTheUsersFoldersWhoseLockIsFree) {
  struct Case {
    std::string name;
    enum { NoLockFile, FreeLock, HeldLock, LinkedLock } lock;
    bool swept;
  };
  const std::string endedPid = std::to_string(EndedPid());
  const Case cases[] = {
      // Held by a player whose pid means nothing here: kept, pid or no pid.
      {"host-" + endedPid, Case::HeldLock, false},
      {"host-aBc123", Case::HeldLock, false},
      // Left by a player that was killed, or one of an older build.
      {"host-Xy9z0Q", Case::FreeLock, true},
      {"host-1", Case::NoLockFile, true},
      {"host-" + std::to_string(::getppid()), Case::NoLockFile, true},
      // A lock file that is a link is not this folder's: left alone.
      {"host-linked", Case::LinkedLock, false},
      // Not a player's folder's name.
      {"host-", Case::NoLockFile, false},
      {"other-Xy9z0Q", Case::FreeLock, false},
      {"xhost-Xy9z0Q", Case::FreeLock, false},
  };
  for (const Case& c : cases) {
    const std::string folder = dir_ + c.name;
    fs::create_directory(folder);
    Touch(folder + "/0");
    Touch(folder + "/bgm.midi");
    if (c.lock == Case::FreeLock) Touch(folder + "/" + posix::kFolderLockName);
    if (c.lock == Case::HeldLock) HoldLock(folder);
    if (c.lock == Case::LinkedLock) fs::create_symlink(dir_ + "host-1/0", folder + "/" + posix::kFolderLockName);
  }
  // A link under a player folder's name: never followed into what it points
  // at. A file under such a name is not a folder.
  const std::string elsewhere = dir_ + "elsewhere";
  fs::create_directory(elsewhere);
  Touch(elsewhere + "/keep");
  fs::create_directory_symlink(elsewhere, dir_ + "host-link3d");
  Touch(dir_ + "host-f1le00");
  std::string theirs;
  if (::geteuid() == 0) {
    theirs = dir_ + "host-Theirs";
    fs::create_directory(theirs);
    Touch(theirs + "/0");
    ASSERT_EQ(::chown((theirs + "/0").c_str(), 12345, 12345), 0);
    ASSERT_EQ(::chown(theirs.c_str(), 12345, 12345), 0);
  }

  posix::ProcessMediaFolder folder(dir_, posix::kHostFolderPrefix);
  for (const Case& c : cases) {
    EXPECT_EQ(!fs::exists(dir_ + c.name), c.swept) << c.name;
    if (!c.swept) {
      EXPECT_TRUE(fs::exists(dir_ + c.name + "/bgm.midi")) << c.name;
    }
  }
  EXPECT_TRUE(fs::exists(elsewhere + "/keep"));
  EXPECT_TRUE(fs::is_symlink(dir_ + "host-link3d"));
  EXPECT_TRUE(fs::is_regular_file(dir_ + "host-f1le00"));
  if (!theirs.empty()) {
    EXPECT_TRUE(fs::exists(theirs + "/0"));
  }
}

// Removing a folder never follows a link in its place, written with a
// trailing slash or not (the slash alone makes the system follow it).
TEST_F(ProcessMediaFolderTest, RemovingAFolderNeverFollowsALinkInItsPlace) {
  const std::string elsewhere = dir_ + "elsewhere";
  fs::create_directory(elsewhere);
  Touch(elsewhere + "/keep");
  const std::string link = dir_ + "link";
  fs::create_directory_symlink(elsewhere, link);
  for (const std::string& name : {link, link + "/", link + "//"}) {
    SCOPED_TRACE(name);
    posix::RemoveFolderAndFiles(name);
    EXPECT_TRUE(fs::exists(elsewhere + "/keep"));
  }
}

}  // namespace
}  // namespace slidesaver
