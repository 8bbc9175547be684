// The Linux temporary directory is private to the user, and the single
// instance lock lives in it.
#include "platform/posix/PosixServices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/headless/HeadlessPlatform.h"

namespace slidesaver {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts them back after it.
class Environment {
 public:
  // A null value unsets the variable. The old value is copied before the change, since setenv may
  // invalidate the pointer getenv returned.
  void Set(const char* name, const std::string* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
    if (value != nullptr) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~Environment() {
    // Goes backwards because a name may be set more than once. After two calls for
    // XDG_RUNTIME_DIR, the value from the first call is put back first and the original last, so
    // the original remains.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had) {
        ::setenv(it->name, it->value.c_str(), 1);
      } else {
        ::unsetenv(it->name);
      }
    }
  }

 private:
  struct Saved {
    // Not copied, so the name must outlive this object; the tests pass string literals.
    const char* name;
    // Tells a variable that was unset from one that was set but empty, which value alone cannot
    // do.
    bool had;
    std::string value;
  };
  std::vector<Saved> saved_;
};

struct PrivateTempDir : ::testing::Test {
  HeadlessPlatform scratch;  // only for its own directory
  // Initialised from scratch, so it has to be declared after it.
  std::string base = scratch.OwnTempDir();
  std::string uid = std::to_string(::geteuid());
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  // lstat reports on a link itself instead of its target. If it fails, the test is marked failed
  // and the zeroed mode is returned.
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST_F(PrivateTempDir, UsesTheRuntimeDirectoryWhenTheUserOwnsIt) {
  Environment env;
  const std::string runtime = base + "run";
  fs::create_directory(runtime);
  env.Set("XDG_RUNTIME_DIR", &runtime);
  EXPECT_EQ(posix::PrivateTempDir(), runtime + "/slidesaver/");
  EXPECT_EQ(ModeOf(runtime + "/slidesaver"), 0700u);
}

TEST_F(PrivateTempDir, FallsBackToAFolderOfTheUsersOwnInTmpdir) {
  Environment env;
  const std::string missing = base + "no-such-dir";
  // Ends in a slash to check that joining does not double it; the refusal test below uses a TMPDIR
  // without one.
  const std::string tmp = base + "tmp/";
  fs::create_directory(tmp);
  env.Set("XDG_RUNTIME_DIR", &missing);
  env.Set("TMPDIR", &tmp);
  const std::string expected = base + "tmp/slidesaver-" + uid + "/";
  EXPECT_EQ(posix::PrivateTempDir(), expected);
  EXPECT_EQ(ModeOf(expected), 0700u);
  // A second start finds it and uses it again.
  EXPECT_EQ(posix::PrivateTempDir(), expected);
  // A runtime directory owned by someone else is not used either.
  const std::string foreign = base + "foreign";
  fs::create_directory(foreign);
  // Giving a directory to another user normally takes root, so this step is skipped for ordinary
  // users.
  if (::geteuid() == 0 && ::chown(foreign.c_str(), 12345, 12345) == 0) {
    env.Set("XDG_RUNTIME_DIR", &foreign);
    EXPECT_EQ(posix::PrivateTempDir(), expected);
  }
}

TEST_F(PrivateTempDir, RefusesAPlantedLinkAFileOrAForeignFolder) {
  Environment env;
  env.Set("XDG_RUNTIME_DIR", nullptr);
  const std::string tmp = base + "shared";
  fs::create_directory(tmp);
  env.Set("TMPDIR", &tmp);
  const std::string place = tmp + "/slidesaver-" + uid;

  fs::create_directory(base + "attacker");
  // The link leads to a folder the user really owns, so an ownership check that followed links
  // would accept it. The link itself has to be examined.
  fs::create_directory_symlink(base + "attacker", place);
  EXPECT_EQ(posix::PrivateTempDir(), "");
  // Removes the link and not the folder behind it, freeing the name for the next case.
  fs::remove(place);

  std::ofstream(place) << "not a folder";
  EXPECT_EQ(posix::PrivateTempDir(), "");
  fs::remove(place);

  if (::geteuid() == 0) {
    fs::create_directory(place);
    ASSERT_EQ(::chown(place.c_str(), 12345, 12345), 0);
    EXPECT_EQ(posix::PrivateTempDir(), "");
  }
}

TEST(InstanceLock, OneHolderPerProgramPath) {
  HeadlessPlatform scratch;
  const std::string dir = scratch.OwnTempDir();
  posix::InstanceLock first(dir, "/usr/bin/show.scr");
  ASSERT_TRUE(first.Acquired());
  {
    // Same process, same key: the lock must also exclude a second holder within one process, which
    // POSIX fcntl record locks would not do. A different program path gets a lock of its own in
    // the same directory.
    posix::InstanceLock second(dir, "/usr/bin/show.scr");
    EXPECT_FALSE(second.Acquired());
    posix::InstanceLock other(dir, "/usr/bin/other.scr");
    EXPECT_TRUE(other.Acquired());
  }
  EXPECT_FALSE(posix::InstanceLock("", "/usr/bin/show.scr").Acquired());
}

TEST(InstanceLock, IsReleasedWithItsHolder) {
  HeadlessPlatform scratch;
  const std::string dir = scratch.OwnTempDir();
  { posix::InstanceLock first(dir, "key"); ASSERT_TRUE(first.Acquired()); }
  // Destroying the first holder is enough to free the key; no separate release call is needed.
  posix::InstanceLock again(dir, "key");
  EXPECT_TRUE(again.Acquired());
}

}  // namespace
}  // namespace slidesaver
