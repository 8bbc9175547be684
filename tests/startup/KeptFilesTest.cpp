// The small files a run keeps for the next one: replaced whole, read only
// when they are the user's own plain files, never through a planted link;
// and when the running process started.
#include "platform/posix/KeptFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "support/Files.h"

namespace slidesaver {
namespace {

namespace fs = std::filesystem;
using testing::ListDirectory;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

struct KeptFiles : ::testing::Test {
  ScratchDir scratch;
  std::string dir = scratch.Path().string() + "/";
};

TEST_F(KeptFiles, AKeptTextReplacesTheOldOneWholeAndLeavesNothingElse) {
  ASSERT_TRUE(posix::KeepFile(dir, "progress-1", "a longer first text\n"));
  EXPECT_EQ(posix::ReadKeptFile(dir, "progress-1"), "a longer first text\n");
  ASSERT_TRUE(posix::KeepFile(dir, "progress-1", "short\n"));
  EXPECT_EQ(posix::ReadKeptFile(dir, "progress-1"), "short\n");
  EXPECT_EQ(ListDirectory(scratch.Path()), std::vector<std::string>{"progress-1"});
  struct stat st {};
  ASSERT_EQ(::lstat((dir + "progress-1").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Nowhere to keep it: nothing kept, nothing read; no directory is not the
  // current one.
  EXPECT_FALSE(posix::KeepFile(dir + "missing/", "progress-1", "x\n"));
  {
    ScratchDir current;
    WriteFileBytes(current / "progress-2", "in the current directory\n");
    const fs::path before = fs::current_path();
    fs::current_path(current.Path());
    const bool kept = posix::KeepFile("", "progress-1", "x\n");
    const std::string read = posix::ReadKeptFile("", "progress-2");
    const std::string folder = posix::KeptFilesFolder("", "kept");
    fs::current_path(before);
    EXPECT_FALSE(kept);
    EXPECT_EQ(read, "");
    EXPECT_EQ(folder, "");
    EXPECT_EQ(ListDirectory(current.Path()), std::vector<std::string>{"progress-2"});
  }
  // A folder under the name: not replaced, and the text written for it goes.
  fs::create_directories(scratch / "taken" / "inside");
  EXPECT_FALSE(posix::KeepFile(dir, "taken", "x\n"));
  for (const char* name : {"", ".", "..", "a/b"}) {
    EXPECT_FALSE(posix::KeepFile(dir, name, "x\n")) << name;
    EXPECT_EQ(posix::ReadKeptFile(dir, name), "") << name;
  }
  EXPECT_EQ(ListDirectory(scratch.Path()), (std::vector<std::string>{"progress-1", "taken"}));
}

TEST_F(KeptFiles, OnlyTheUsersOwnPlainFileOfASmallSizeIsRead) {
  const std::string limit(posix::kKeptFileLimit, 'x');
  WriteFileBytes(scratch / "limit", limit);
  WriteFileBytes(scratch / "over", limit + "x");
  WriteFileBytes(scratch / "target", "the user's own file\n");
  fs::create_symlink(scratch / "target", scratch / "link");
  fs::create_directory(scratch / "folder");
  ASSERT_EQ(::mkfifo((dir + "fifo").c_str(), 0600), 0);
  EXPECT_EQ(posix::ReadKeptFile(dir, "limit"), limit);
  EXPECT_EQ(posix::ReadKeptFile(dir, "target"), "the user's own file\n");
  for (const char* name : {"over", "link", "folder", "fifo", "missing"}) {
    EXPECT_EQ(posix::ReadKeptFile(dir, name), "") << name;
  }
  if (::geteuid() == 0) {
    WriteFileBytes(scratch / "theirs", "another user's\n");
    ASSERT_EQ(::chown((dir + "theirs").c_str(), 65534, 65534), 0);
    EXPECT_EQ(posix::ReadKeptFile(dir, "theirs"), "");
  }
  // Keeping under the link's name replaces the link; the file it named stays as it was.
  ASSERT_TRUE(posix::KeepFile(dir, "link", "kept\n"));
  EXPECT_FALSE(fs::is_symlink(scratch / "link"));
  EXPECT_EQ(posix::ReadKeptFile(dir, "link"), "kept\n");
  EXPECT_EQ(ReadFileBytes(scratch / "target"), "the user's own file\n");
}

TEST_F(KeptFiles, TheFolderIsMadePrivateAndALinkInItsPlaceIsRefused) {
  const std::string folder = posix::KeptFilesFolder(dir, "kept");
  EXPECT_EQ(folder, dir + "kept/");
  struct stat st {};
  ASSERT_EQ(::lstat((dir + "kept").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  fs::create_directory(scratch / "elsewhere");
  fs::create_directory_symlink(scratch / "elsewhere", scratch / "linked");
  WriteFileBytes(scratch / "file", "x");
  for (const char* name : {"linked", "file", "a/b", ""}) EXPECT_EQ(posix::KeptFilesFolder(dir, name), "") << name;
}

std::int64_t CalendarMillis() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

TEST(ProcessStartTime, IsWhenTheProcessWasForked) {
  // A child forked between two readings of the clock reports its start: it
  // lies between them (the kernel counts in ticks of 10 ms), however long the
  // child ran before it asked.
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const std::int64_t before = CalendarMillis();
  const pid_t child = ::fork();
  if (child == 0) {
    // Some time of its own first, so that a reading of now would be later.
    timespec pause{0, 300 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
    const std::int64_t started = posix::ProcessStartTime();
    (void)!::write(pipeEnds[1], &started, sizeof started);
    ::_exit(0);
  }
  const std::int64_t forked = CalendarMillis();
  ASSERT_GT(child, 0);
  std::int64_t started = 0;
  EXPECT_EQ(::read(pipeEnds[0], &started, sizeof started), static_cast<ssize_t>(sizeof started));
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  EXPECT_GE(started, before - 20);
  EXPECT_LE(started, forked + 20) << "the child's start, not the time it asked";
}

}  // namespace
}  // namespace slidesaver
