// What the two Linux platforms share through PosixPlatform, and where they
// part: the media folders of each process, where the music goes, the
// single-instance rule, the clock of a host's window.
#include "platform/posix/PosixPlatform.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/HeadlessPlatform.h"
#include "support/ScopedEnvironment.h"
#include "platform/posix/PosixServices.h"
#include "platform/posix/StopSignals.h"
#include "platform/sdl/SdlPlatform.h"
#include "platform/x11/X11HostPlatform.h"

namespace slidesaver {
namespace {

namespace fs = std::filesystem;

using Environment = testing::ScopedEnvironment;

struct LinuxPlatforms : ::testing::Test {
  HeadlessPlatform scratch;  // only for its own directory
  std::string base = scratch.OwnTempDir();
  std::string runtime = Folder("run");
  std::string cache = Folder("cache");
  std::string tmp = Folder("tmp");
  Environment env;
  void SetUp() override {
    env.Set("XDG_RUNTIME_DIR", &runtime);
    env.Set("XDG_CACHE_HOME", &cache);
    env.Set("TMPDIR", &tmp);
    env.Set("HOME", nullptr);
  }
  std::string Folder(const std::string& name) {
    const std::string path = base + name;
    fs::create_directories(path);
    ::chmod(path.c_str(), 0700);
    return path;
  }
};

std::unique_ptr<posix::PosixPlatform> OwnWindow() { return std::make_unique<sdl::SdlPlatform>("/S"); }
std::unique_ptr<posix::PosixPlatform> HostWindow() {
  return std::make_unique<x11::X11HostPlatform>("/S", x11::HostWindowRequest{0x123, false});
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

TEST_F(LinuxPlatforms, EachProcessHasItsMediaFoldersAndTheMusicGoesWhereItsWayOfRunningWants) {
  const struct {
    const char* what;
    std::function<std::unique_ptr<posix::PosixPlatform>()> make;
    bool musicBesideTheFolders;  // else in them
  } cases[] = {
      {"own window", OwnWindow, true},
      {"host's window", HostWindow, false},
  };
  for (const auto& c : cases) {
    std::string media;
    std::string disk;
    {
      const auto platform = c.make();
      EXPECT_EQ(platform->ArgumentText(), "/S") << c.what;
      media = platform->TemporaryPath();
      disk = platform->DiskTemporaryPath();
      EXPECT_TRUE(StartsWith(media, runtime + "/slidesaver/" + posix::kHostFolderPrefix)) << c.what << ": " << media;
      EXPECT_TRUE(StartsWith(disk, cache + "/slidesaver/" + posix::kHostFolderPrefix)) << c.what << ": " << disk;
      EXPECT_TRUE(fs::is_directory(media) && fs::is_directory(disk)) << c.what;
      EXPECT_EQ(platform->TemporaryPath(), media) << c.what << ": asked again";
      EXPECT_EQ(platform->DiskTemporaryPath(), disk) << c.what << ": asked again";
      EXPECT_EQ(platform->MusicDirectory(media), c.musicBesideTheFolders ? runtime + "/slidesaver/" : media) << c.what;
      EXPECT_EQ(platform->MusicDirectory(disk), c.musicBesideTheFolders ? cache + "/slidesaver/" : disk) << c.what;
      EXPECT_EQ(platform->MusicDirectory(base), base) << c.what << ": a folder not of this run";
      EXPECT_FALSE(platform->StopPending()) << c.what;
    }
    EXPECT_FALSE(fs::exists(media)) << c.what << ": left when the platform went";
    EXPECT_FALSE(fs::exists(disk)) << c.what << ": left when the platform went";
  }
}

TEST_F(LinuxPlatforms, WithoutALastingDirectoryAFreshFolderServesAndGoes) {
  env.Set("XDG_RUNTIME_DIR", nullptr);
  env.Set("XDG_CACHE_HOME", nullptr);
  for (const auto& make : {OwnWindow, HostWindow}) {
    std::string media;
    {
      const auto platform = make();
      media = platform->TemporaryPath();
      EXPECT_TRUE(StartsWith(media, tmp + "/")) << media;
      EXPECT_TRUE(fs::is_directory(media));
      EXPECT_EQ(platform->TemporaryPath(), media);
      EXPECT_EQ(platform->MusicDirectory(media), media);
      EXPECT_EQ(platform->DiskTemporaryPath(), "");
    }
    EXPECT_FALSE(fs::exists(media)) << media;
  }
}

// One show runs once in its own window; in a host's window one runs per
// monitor, so there is no rule there.
TEST_F(LinuxPlatforms, OnlyTheOwnWindowKeepsToOneInstance) {
  const auto first = OwnWindow();
  const auto second = OwnWindow();
  EXPECT_TRUE(first->AcquireSingleInstance());
  EXPECT_FALSE(second->AcquireSingleInstance());
  const auto host = HostWindow();
  const auto otherHost = HostWindow();
  EXPECT_TRUE(host->AcquireSingleInstance());
  EXPECT_TRUE(otherHost->AcquireSingleInstance());
}

// The host window's clock counts the milliseconds that pass, no more and no
// fewer (each reading between the steady clock's readings around it).
TEST(MillisecondTicks, CountTheMillisecondsThatPass) {
  using Clock = std::chrono::steady_clock;
  posix::MillisecondTicks();
  const Clock::time_point before = Clock::now();
  const std::uint32_t first = posix::MillisecondTicks();
  const Clock::time_point afterFirst = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const Clock::time_point beforeSecond = Clock::now();
  const std::uint32_t second = posix::MillisecondTicks();
  const Clock::time_point after = Clock::now();
  const auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  EXPECT_LE(static_cast<long long>(second - first), ms(after - before) + 1);
  EXPECT_GE(static_cast<long long>(second - first), ms(beforeSecond - afterFirst) - 1);
}


bool Caught(int signal) {
  struct sigaction now {};
  ::sigaction(signal, nullptr, &now);
  return now.sa_handler != SIG_DFL;
}

bool Readable(int fd) {
  pollfd watched{fd, POLLIN, 0};
  return ::poll(&watched, 1, 0) == 1;
}

// Each stop signal raises the flag and wakes a yield's wait; SIGUSR1 only in
// a host's window; the handlers before them come back when they go. In a
// process of its own (the flag stays raised), in a group of its own.
TEST(StopSignals, RaiseTheFlagAndWakeTheWaitUntilTheyGo) {
  // A fresh process each time: the flag lives in a page that forked children share.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool alsoUsr1 : {false, true}) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) {
      if (signal == SIGUSR1 && !alsoUsr1) continue;
      EXPECT_EXIT(
          {
            ::setpgid(0, 0);
            bool right = true;
            {
              const posix::StopSignals stops(alsoUsr1);
              for (const int s : {SIGTERM, SIGINT, SIGHUP}) right = right && Caught(s);
              right = right && Caught(SIGUSR1) == alsoUsr1 && !posix::StopSignalled() &&
                      !Readable(posix::WakeFd());
              ::raise(signal);
              right = right && posix::StopSignalled() && Readable(posix::WakeFd());
              posix::DrainWake();
              right = right && !Readable(posix::WakeFd()) && posix::StopSignalled();
            }
            for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) right = right && !Caught(s);
            std::_Exit(right ? 0 : 1);
          },
          ::testing::ExitedWithCode(0), "")
          << "signal " << signal << (alsoUsr1 ? " with SIGUSR1" : "");
    }
  }
}

}  // namespace
}  // namespace slidesaver
