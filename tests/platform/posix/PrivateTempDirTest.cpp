// The Linux temporary directories are private to the user and can be named
// by no one else; the single-instance lock lives in the lasting one.
#include "platform/posix/PosixServices.h"
#include "platform/posix/ProcessMediaFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/headless/HeadlessPlatform.h"
#include "support/ScopedEnvironment.h"

namespace slidesaver {
namespace {

namespace fs = std::filesystem;

using Environment = testing::ScopedEnvironment;

// Members are built in the order they are declared, so scratch has to stay above base, which asks
// it for the directory. Tests append names to base with no separator of their own.
struct PrivateTempDir : ::testing::Test {
  HeadlessPlatform scratch;  // only for its own directory
  std::string base = scratch.OwnTempDir();
  std::string uid = std::to_string(::geteuid());
  Environment env;
  // Every test starts with none of the variables that name a directory.
  void SetUp() override {
    // A null value unsets the variable. Without this, a value from the developer's own session
    // would steer the lookups to real directories, and a test for a missing variable would find
    // one.
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME", "TMPDIR"}) env.Set(name, nullptr);
  }
  // The mode is set by a separate chmod because the umask would narrow one given at creation:
  // under umask 022 a folder asked for as 0777 would come out as 0755, and the tests of open
  // folders would prove nothing.
  std::string Folder(const std::string& name, mode_t mode = 0700) {
    const std::string path = base + name;
    fs::create_directories(path);
    ::chmod(path.c_str(), mode);
    return path;
  }
};

// Uses lstat, so a link in the folder's place would show its own mode and not its target's. The
// mask 07777 keeps the sticky bit, so 01777 and 0777 stay distinct. If lstat fails the test is
// marked failed and the zeroed struct gives 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST_F(PrivateTempDir, UsesTheRuntimeDirectoryWhenTheUserOwnsItAndClosesItToOthers) {
  const std::string runtime = Folder("run");
  env.Set("XDG_RUNTIME_DIR", &runtime);
  EXPECT_EQ(posix::PrivateTempDir(), runtime + "/slidesaver/");
  EXPECT_EQ(ModeOf(runtime + "/slidesaver"), 0700u);
  // One found with a mode that lets others in is the user's own all the same:
  // it is closed before anything goes into it.
  for (const mode_t mode : {0777, 0755, 0711, 01777}) {
    // The folder exists since the first call, so each round tests a found folder, not a new one.
    // For 01777 the sticky bit has to go too, since ModeOf would report 01700 if it stayed.
    ASSERT_EQ(::chmod((runtime + "/slidesaver").c_str(), mode), 0);
    EXPECT_EQ(posix::PrivateTempDir(), runtime + "/slidesaver/");
    EXPECT_EQ(ModeOf(runtime + "/slidesaver"), 0700u) << std::oct << mode;
  }
}

TEST_F(PrivateTempDir, WithoutAClosedRuntimeDirectoryTheCacheOnDiskServes) {
  const std::string cache = Folder("cache");
  const std::string home = Folder("home");
  const std::string open = Folder("open-run", 0777);  // others may create names in it
  const std::string missing = base + "no-such-dir";
  // The cast gives all three entries one pointer type, which the braced list needs. They stand for
  // an unset variable, a path that does not exist and a folder open to everyone; each must lead to
  // the same fallback.
  for (const std::string* runtime : {static_cast<const std::string*>(nullptr), &missing, &open}) {
    env.Set("XDG_RUNTIME_DIR", runtime);
    // HOME is set together with XDG_CACHE_HOME, so the first expectation also shows that
    // XDG_CACHE_HOME goes before ~/.cache.
    env.Set("HOME", &home);
    env.Set("XDG_CACHE_HOME", &cache);
    EXPECT_EQ(posix::PrivateTempDir(), cache + "/slidesaver/");
    EXPECT_EQ(ModeOf(cache + "/slidesaver"), 0700u);
    // Without XDG_CACHE_HOME: ~/.cache, made for the user alone when missing.
    env.Set("XDG_CACHE_HOME", nullptr);
    EXPECT_EQ(posix::PrivateTempDir(), home + "/.cache/slidesaver/");
    EXPECT_EQ(ModeOf(home + "/.cache"), 0700u);
    EXPECT_EQ(ModeOf(home + "/.cache/slidesaver"), 0700u);
  }
  // The loop leaves XDG_CACHE_HOME unset and the open folder as the runtime directory, so HOME is
  // the last source left. Once it goes too, the answer is an empty string.
  EXPECT_EQ(posix::CachePrivateDir(), home + "/.cache/slidesaver/");
  env.Set("HOME", nullptr);
  EXPECT_EQ(posix::PrivateTempDir(), "");
}

// The runtime directory serves only when no one else can make names in it:
// a mode that lets its group or everyone write sends the media to the cache.
TEST_F(PrivateTempDir, ARuntimeDirectoryOthersOrItsGroupCanWriteInIsNotUsed) {
  const std::string cache = Folder("cache");
  env.Set("XDG_CACHE_HOME", &cache);
  const struct {
    mode_t mode;
    bool used;
  } cases[] = {{0700, true}, {0750, true}, {0755, true}, {0711, true}, {0770, false},
               {0775, false}, {0730, false}, {0720, false}, {0702, false}, {0777, false}};
  // What decides is the write bits for group and others, 022: 0750 & 022 is 0, so the directory is
  // used; 0730 & 022 is 020 and 0702 & 022 is 02, so the cache serves. Being readable or
  // searchable by others does not rule it out.
  for (const auto& c : cases) {
    // A folder for each mode, so no case meets a slidesaver folder left by the one before. The
    // name holds the mode in decimal: 0700 gives run-448.
    const std::string runtime = Folder("run-" + std::to_string(c.mode), c.mode);
    env.Set("XDG_RUNTIME_DIR", &runtime);
    EXPECT_EQ(posix::PrivateTempDir(), (c.used ? runtime : cache) + "/slidesaver/") << std::oct << c.mode;
  }
}

TEST_F(PrivateTempDir, RefusesAPlantedLinkAFileOrAForeignFolder) {
  const std::string runtime = Folder("run");
  const std::string cache = Folder("cache");
  fs::create_directory(base + "attacker");
  env.Set("XDG_RUNTIME_DIR", &runtime);
  env.Set("XDG_CACHE_HOME", &cache);
  const struct {
    std::string dir;
    std::string (*find)();
  } places[] = {{runtime, posix::RuntimePrivateDir}, {cache, posix::CachePrivateDir}};
  for (const auto& [dir, find] : places) {
    const std::string place = dir + "/slidesaver";
    SCOPED_TRACE(place);

    ::chmod((base + "attacker").c_str(), 0777);
    // The link leads to a real directory of the same user, so a check that followed it would find
    // nothing to refuse. The refusal has to come from looking at the entry itself.
    fs::create_directory_symlink(base + "attacker", place);
    EXPECT_EQ(find(), "");
    EXPECT_EQ(ModeOf(base + "attacker"), 0777u);  // not changed through the link
    fs::remove(place);

    // The unnamed stream closes at the end of the statement, so the file is on disk before find
    // looks.
    std::ofstream(place) << "not a folder";
    EXPECT_EQ(find(), "");
    fs::remove(place);

    // Only root can give a folder away, so this part is skipped for other users. The id 12345 need
    // only differ from root's 0.
    if (::geteuid() == 0) {
      fs::create_directory(place);
      ASSERT_EQ(::chown(place.c_str(), 12345, 12345), 0);
      ::chmod(place.c_str(), 0777);
      EXPECT_EQ(find(), "");
      EXPECT_EQ(ModeOf(place), 0777u);  // someone else's: left as it is
      fs::remove(place);
    }
  }
}

TEST_F(PrivateTempDir, AFreshDirectoryHasANameNoSquatterCouldTake) {
  const std::string shared = Folder("shared", 01777);
  // Names another user could have planted in the shared directory first.
  fs::create_directory_symlink(base, shared + "/slidesaver-" + uid);
  fs::create_directory(shared + "/slidesaver-" + uid + "-");
  // The second spelling shows that trailing slashes are folded into one: both rounds expect paths
  // that start with shared and a single slash.
  for (const std::string& tmpdir : {shared, shared + "//"}) {
    env.Set("TMPDIR", &tmpdir);
    const auto first = posix::FreshPrivateFolder();
    const auto second = posix::FreshPrivateFolder();
    ASSERT_FALSE(first->Path().empty());
    EXPECT_NE(first->Path(), second->Path());
    for (const std::string& dir : {first->Path(), second->Path()}) {
      EXPECT_EQ(dir.rfind(shared + "/slidesaver-" + uid + "-", 0), 0u) << dir;
      // The template without the uid is 20 characters, six of them the random suffix. With uid
      // 1000 the path is 24 longer than shared, so the bare prefix planted above can never be the
      // answer.
      EXPECT_EQ(dir.size(), shared.size() + std::string("/slidesaver--XXXXXX/").size() + uid.size()) << dir;
      EXPECT_EQ(dir.back(), '/');
      EXPECT_EQ(ModeOf(dir), 0700u);
      // A new folder already holds its lock file, so a sweep by another player finds a held lock
      // there. Reading the first entry relies on the folder not being empty.
      EXPECT_EQ(fs::directory_iterator(dir)->path().filename(), posix::kFolderLockName);
    }
  }
  const std::string nowhere = base + "no-such-dir";
  env.Set("TMPDIR", &nowhere);
  // An absolute TMPDIR that does not exist gives no fallback to /tmp. The object is still
  // returned, with an empty path, so callers test Path() and not the pointer.
  EXPECT_EQ(posix::FreshPrivateFolder()->Path(), "");
}

TEST_F(PrivateTempDir, TheSharedTemporaryFolderIsAnAbsoluteTmpdirElseTmp) {
  const struct {
    const char* tmpdir;  // null: unset
    const char* expected;
  } cases[] = {
      {nullptr, "/tmp/"}, {"", "/tmp/"}, {"relative/dir", "/tmp/"}, {"/var/tmp", "/var/tmp/"},
      {"/var/tmp//", "/var/tmp/"}, {"/", "/"},
  };
  for (const auto& c : cases) {
    const std::string value = c.tmpdir != nullptr ? c.tmpdir : "";
    // Unset and set but empty are different states of the environment, so the null has to reach
    // env.Set as a null and not as the empty value.
    env.Set("TMPDIR", c.tmpdir != nullptr ? &value : nullptr);
    EXPECT_EQ(posix::SharedTempDir(), c.expected) << (c.tmpdir != nullptr ? c.tmpdir : "(unset)");
  }
}

// A player killed with SIGKILL leaves its fresh folder; the next start sweeps
// this user's such folders that no running player holds, and nothing else.
TEST_F(PrivateTempDir, AFreshStartSweepsTheUsersOwnFreeFreshFolders) {
  const std::string shared = Folder("shared", 01777);
  env.Set("TMPDIR", &shared);
  const std::string prefix = shared + "/slidesaver-" + uid + "-";
  const auto withFiles = [](const std::string& dir) {
    fs::create_directory(dir);
    for (const char* name : {"bgm.midi", "0", "1"}) std::ofstream(dir + "/" + name) << "x";
    return dir;
  };
  // A player killed with its folder: the lock file stays, its lock is free.
  int pathPipe[2];
  ASSERT_EQ(::pipe(pathPipe), 0);
  // The child makes the folder, reports its path through the pipe and kills itself with SIGKILL.
  // No destructor runs, so the files stay, while the kernel frees the lock as the process ends.
  if (::fork() == 0) {
    const auto folder = posix::FreshPrivateFolder();
    for (const char* name : {"bgm.midi", "0", "1"}) std::ofstream(folder->Path() + name) << "x";
    [[maybe_unused]] const ssize_t n = ::write(pathPipe[1], folder->Path().data(), folder->Path().size());
    ::kill(::getpid(), SIGKILL);
  }
  ::close(pathPipe[1]);
  char buffer[4096];
  // Blocks until the child has written. The parent has closed its own write end, so a child that
  // dies early gives 0 here instead of a hang. The wait below makes sure the child is gone, and
  // its lock with it, before any sweep.
  const ssize_t got = ::read(pathPipe[0], buffer, sizeof buffer);
  ::close(pathPipe[0]);
  ::wait(nullptr);
  ASSERT_GT(got, 0);
  const std::string killed(buffer, static_cast<std::size_t>(got));
  ASSERT_TRUE(fs::exists(killed + "bgm.midi"));
  // The suffix is six characters like a real one, as are Link3d and Theirs below, so the shape of
  // the name is not what decides between swept and kept.
  const std::string older = withFiles(prefix + "0lder1");  // of an older player: no lock file
  std::string running;
  {
    const auto live = posix::FreshPrivateFolder();
    running = live->Path();
    std::ofstream(running + "0") << "x";
    const std::string elsewhere = withFiles(base + "elsewhere");
    fs::create_directory_symlink(elsewhere, prefix + "Link3d");
    // The link itself has to survive as well as the file behind it, which is why the check below
    // uses symlink_status.
    std::vector<std::string> kept = {running + "0", elsewhere + "/0", prefix + "Link3d"};
    if (::geteuid() == 0) {
      const std::string theirs = withFiles(prefix + "Theirs");
      for (const auto& entry : fs::recursive_directory_iterator(theirs)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), 12345, 12345), 0);
      }
      ASSERT_EQ(::chown(theirs.c_str(), 12345, 12345), 0);
      kept.push_back(theirs + "/0");
    }

    // The folders killed and older were there before live was made, so either start may have
    // cleared them. The held folder, the link and the other user's folder came later, and it is
    // this start that has to spare them.
    const auto next = posix::FreshPrivateFolder();
    ASSERT_FALSE(next->Path().empty());
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_FALSE(fs::exists(older));
    for (const std::string& path : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
  }
  EXPECT_FALSE(fs::exists(running));
}

TEST_F(PrivateTempDir, FreeSpaceIsWhatTheFileSystemReports) {
  // Compared with available, not free: the latter also counts blocks reserved for root. A path
  // that cannot be read gives no value, which stays distinct from a full disk's 0.
  const std::optional<std::uint64_t> free = posix::FreeSpace(base);
  ASSERT_TRUE(free.has_value());
  const fs::space_info space = fs::space(base);
  // The two readings differ by what others wrote in between.
  EXPECT_NEAR(static_cast<double>(*free), static_cast<double>(space.available), 64.0 * 1024 * 1024);
  EXPECT_FALSE(posix::FreeSpace(base + "no-such-dir").has_value());
}

TEST(AvailableMemory, IsMemAvailableNotTheWholeMachine) {
  const struct {
    const char* meminfo;
    std::uint64_t bytes;
  } cases[] = {
      {"MemTotal:       16318180 kB\nMemFree:          261632 kB\nMemAvailable:    9336124 kB\n", 9336124ull << 10},
      {"MemAvailable: 1 kB", 1024},
      {"MemTotal:       16318180 kB\nMemFree:          261632 kB\n", 0},  // kernels before 3.14
      {"MemAvailable:    lots kB\n", 0},
      {"MemAvailable:    12 MB\n", 0},
      {"", 0},
  };
  // The kB of meminfo are 1024 bytes, hence the shift by 10: 9336124 kB is 9560190976 bytes. A
  // missing line, a value that is no number or another unit gives 0, and a last line without a
  // newline still counts.
  for (const auto& c : cases) EXPECT_EQ(posix::MemAvailableOf(c.meminfo), c.bytes) << c.meminfo;

  const std::uint64_t available = posix::AvailableMemory();
  const std::uint64_t total = static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE);
  EXPECT_GT(available, 0u);
  EXPECT_LT(available, total);
}

TEST(InstanceLock, OneHolderPerProgramPath) {
  HeadlessPlatform scratch;
  const std::string dir = scratch.OwnTempDir();
  posix::InstanceLock first(dir, "/usr/bin/show.scr");
  ASSERT_TRUE(first.Acquired());
  {
    // The conflict has to show between two objects of one process, so the lock cannot be one that
    // the process as a whole owns. The path serves as a key beside dir, so another path in the
    // same dir is free.
    posix::InstanceLock second(dir, "/usr/bin/show.scr");
    EXPECT_FALSE(second.Acquired());
    posix::InstanceLock other(dir, "/usr/bin/other.scr");
    EXPECT_TRUE(other.Acquired());
  }
  EXPECT_FALSE(posix::InstanceLock("", "/usr/bin/show.scr").Acquired());
}

TEST(InstanceLock, AnEntryPlantedUnderItsNameIsReplaced) {
  HeadlessPlatform scratch;
  const std::string dir = scratch.OwnTempDir();
  { posix::InstanceLock first(dir, "key"); ASSERT_TRUE(first.Acquired()); }
  std::string lockFile;
  // The lock file outlives its holder, so listing the directory finds its name without the test
  // having to know how it is derived from the key.
  for (const auto& entry : fs::directory_iterator(dir)) lockFile = entry.path().string();
  ASSERT_FALSE(lockFile.empty());
  const auto ownerOf = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0);
    return st.st_uid;
  };
  // Another user's file (left from a time the directory stood open), a link.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(lockFile.c_str(), 12345, 12345), 0);
    posix::InstanceLock again(dir, "key");
    EXPECT_TRUE(again.Acquired());
    EXPECT_EQ(ownerOf(lockFile), ::geteuid());
  }
  fs::remove(lockFile);
  // The link dangles on purpose: creating the lock file through it would make elsewhere appear,
  // which the check below rules out.
  fs::create_symlink(dir + "elsewhere", lockFile);
  {
    posix::InstanceLock again(dir, "key");
    EXPECT_TRUE(again.Acquired());
    EXPECT_FALSE(fs::exists(dir + "elsewhere"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lockFile)));
  }
}

TEST(InstanceLock, IsReleasedWithItsHolder) {
  HeadlessPlatform scratch;
  const std::string dir = scratch.OwnTempDir();
  { posix::InstanceLock first(dir, "key"); ASSERT_TRUE(first.Acquired()); }
  // The file of the first holder is still there; what counts is whether its lock is held, not
  // whether it exists.
  posix::InstanceLock again(dir, "key");
  EXPECT_TRUE(again.Acquired());
}

}  // namespace
}  // namespace slidesaver
