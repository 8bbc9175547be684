// Players side by side in hosts' windows each keep their media in a folder of
// their own, and sweep away what ended processes left.
#include "platform/posix/ProcessMediaFolder.h"

#include <gtest/gtest.h>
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
  void TearDown() override { fs::remove_all(dir_); }

  static void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

  // A pid that no process has now: a child that has been reaped.
  static pid_t EndedPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
  }

  std::string dir_;
};

TEST_F(ProcessMediaFolderTest, OwnFolderLivesWithTheObjectAndTakesItsFilesAlong) {
  const std::string expected = dir_ + "host-" + std::to_string(::getpid()) + "/";
  {
    posix::ProcessMediaFolder folder(dir_);
    ASSERT_EQ(folder.Path(), expected);
    struct stat info {};
    ASSERT_EQ(::lstat(expected.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    Touch(expected + "bgm.midi");  // the music stays until the process ends
    Touch(expected + "0");
  }
  EXPECT_FALSE(fs::exists(expected));
  EXPECT_EQ(posix::ProcessMediaFolder("").Path(), "");
}

TEST_F(ProcessMediaFolderTest, SweepsOnlyFoldersOfEndedProcesses) {
  const std::string ended = dir_ + "host-" + std::to_string(EndedPid());
  const std::string running = dir_ + "host-" + std::to_string(::getppid());
  const std::string other = dir_ + "host-12ab";
  fs::create_directory(ended);
  Touch(ended + "/0");
  fs::create_directory(running);
  Touch(running + "/0");
  fs::create_directory(other);
  // A link under an ended process's name: removed as an entry at most,
  // never followed into what it points at.
  const std::string elsewhere = dir_ + "elsewhere";
  fs::create_directory(elsewhere);
  Touch(elsewhere + "/keep");
  const std::string link = dir_ + "host-" + std::to_string(EndedPid());
  fs::create_directory_symlink(elsewhere, link);

  posix::ProcessMediaFolder folder(dir_);
  EXPECT_FALSE(fs::exists(ended));
  EXPECT_TRUE(fs::exists(running + "/0"));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(elsewhere + "/keep"));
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
