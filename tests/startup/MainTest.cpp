#include "startup/Module1.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "startup/MediaFiles.h"
#include "support/TestShows.h"

namespace slidesaver {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessRun;
using testing::ListDirectory;
using testing::SolidSlide;

ShowData OneSlideShow() {
  ShowData show;
  show.PictureWidth = 64;
  show.PictureHeight = 48;
  show.SlideCount = 1;
  show.BgmFileName = "bgm.midi";
  show.BgmFileData = {'M', 'T', 'h', 'd'};
  show.Slides.push_back(SolidSlide("a.png", 64, 48, 0xFF0000, 20));
  return show;
}

enum class Outcome { Show, Settings, Password, Nothing };

TEST(Main, TheSwitchDecidesWhatHappens) {
  const struct {
    const char* argumentText;
    Outcome outcome;
  } cases[] = {
      {"/S", Outcome::Show},        {"/s", Outcome::Show},         {"/Sxyz", Outcome::Show},
      {"/s 0", Outcome::Show},      {"/C", Outcome::Settings},     {"/c:1234", Outcome::Settings},
      {"/c", Outcome::Settings},    {"/A", Outcome::Password},     {"/a", Outcome::Password},
      {"/P", Outcome::Nothing},     {"/p 5678", Outcome::Nothing}, {"-s", Outcome::Nothing},
      {"S", Outcome::Nothing},      {"/", Outcome::Nothing},       {"", Outcome::Nothing},
      {" /S", Outcome::Nothing},
  };
  for (const auto& c : cases) {
    HeadlessRun run;
    run.SetShow(OneSlideShow());
    run.platform.KeyAt(40);
    run.RunMain(c.argumentText);
    const auto& boxes = run.platform.MessageBoxes();
    const bool windowMade = !run.platform.WindowRequests().empty();
    const fs::path temp = run.platform.TemporaryPath();
    SCOPED_TRACE(c.argumentText);
    switch (c.outcome) {
      case Outcome::Show:
        EXPECT_TRUE(windowMade);
        EXPECT_TRUE(boxes.empty());
        EXPECT_GE(run.platform.FrameCount(), 1u);
        // The picture is gone again, the music stays.
        EXPECT_EQ(ListDirectory(temp), std::vector<std::string>{"bgm.midi"});
        break;
      case Outcome::Settings:
      case Outcome::Password:
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.outcome == Outcome::Settings ? "設定項目はありません" : "パスワードの設定は出来ません");
        EXPECT_EQ(boxes[0].caption, "スクリーンセーバー");
        EXPECT_EQ(boxes[0].icon, MessageIcon::Information);
        EXPECT_FALSE(windowMade);
        EXPECT_TRUE(ListDirectory(temp).empty());
        break;
      case Outcome::Nothing:
        EXPECT_TRUE(boxes.empty());
        EXPECT_FALSE(windowMade);
        EXPECT_TRUE(ListDirectory(temp).empty());
        break;
    }
  }
}

TEST(Main, ASecondInstanceEndsSilentlyWhateverItsSwitch) {
  for (const char* argumentText : {"/S", "/C", "/A", "/P", ""}) {
    HeadlessRun run;
    run.SetShow(OneSlideShow());
    run.platform.SetAnotherInstanceRunning(true);
    run.RunMain(argumentText);
    EXPECT_TRUE(run.platform.MessageBoxes().empty()) << argumentText;
    EXPECT_TRUE(run.platform.WindowRequests().empty()) << argumentText;
    EXPECT_TRUE(ListDirectory(run.platform.TemporaryPath()).empty()) << argumentText;
  }
}

TEST(Main, WithoutATemporaryDirectoryItCannotRun) {
  HeadlessRun run;
  run.SetShow(OneSlideShow());
  run.platform.SetTemporaryPath("");
  run.RunMain("/S");
  ASSERT_EQ(run.platform.MessageBoxes().size(), 1u);
  EXPECT_EQ(run.platform.MessageBoxes()[0].text, "実行できません");
  EXPECT_EQ(run.platform.MessageBoxes()[0].caption, "ポルメロ");
  EXPECT_EQ(run.platform.MessageBoxes()[0].icon, MessageIcon::Information);
  EXPECT_TRUE(run.platform.WindowRequests().empty());
}

TEST(Main, TheTemporaryDirectoryEndsInExactlyOneSeparator) {
  for (const char* leaf : {"plain", "ユーザー名", "with space"}) {
    for (const bool withSeparator : {false, true}) {
      HeadlessRun run;
      run.SetShow(OneSlideShow());
      const std::string dir = run.platform.OwnTempDir() + leaf;
      fs::create_directory(dir);
      run.platform.SetTemporaryPath(withSeparator ? dir + "/" : dir);
      run.platform.KeyAt(40);
      run.RunMain("/S");
      EXPECT_EQ(run.state.TempDir, dir + "/");
      EXPECT_EQ(ListDirectory(dir), std::vector<std::string>{"bgm.midi"}) << leaf;
      EXPECT_TRUE(run.platform.MessageBoxes().empty());
    }
  }
}

TEST(Main, TheShowIsReadFromTheProgramsNameWithScr) {
  const struct {
    const char* directory;
    const char* fileName;
    char separator;
    const char* path;
  } cases[] = {
      {"D:\\", "Show.scr", '\\', "D:\\Show.scr"},
      {"C:\\Savers", "Show.exe", '\\', "C:\\Savers\\Show.scr"},
      {"C:\\Savers\\", "Show", '\\', "C:\\Savers\\Show.scr"},
      {"/", "demo.scr", '/', "/demo.scr"},
      {"/opt/shows", "demo", '/', "/opt/shows/demo.scr"},
      {"/opt/shows", "a.b.exe", '/', "/opt/shows/a.b.scr"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgramFilePath(c.directory, c.fileName, c.separator), c.path);
  }

  // Started as show.exe, the program reads show.scr beside it...
  {
    HeadlessRun run;
    run.SetShow(OneSlideShow());
    run.platform.SetProgramFile(run.programDir.string(), "show.exe");
    run.platform.KeyAt(40);
    run.RunMain("/S");
    EXPECT_TRUE(run.platform.MessageBoxes().empty());
    EXPECT_EQ(testing::HeldShow(run.programDir / "show.scr", run.state.ShowData), OneSlideShow());
  }
  // ...and without one the show is empty: the window reports that it has no slides.
  {
    HeadlessRun run;
    run.platform.SetProgramFile(run.programDir.string(), "other.exe");
    run.RunMain("/S");
    EXPECT_EQ(run.state.ShowData, ShowData{});
    ASSERT_EQ(run.platform.MessageBoxes().size(), 1u);
    EXPECT_EQ(run.platform.MessageBoxes()[0].caption, "エラー");
    EXPECT_EQ(run.platform.WindowRequests().front(), "create");
    EXPECT_EQ(run.platform.WindowRequests().back(), "destroy");
  }
}

// Three distinct pictures of 64 x 48 for four slides, and music.
ShowData ThreePictureShow() {
  ShowData show = OneSlideShow();
  show.Slides.push_back(SolidSlide("b.png", 64, 48, 0x00FF00, 20));
  show.Slides.push_back(SolidSlide("a.png", 64, 48, 0xFF0000, 20));
  show.Slides.push_back(SolidSlide("c.png", 64, 48, 0x0000FF, 20));
  show.SlideCount = 4;
  return show;
}

TEST(Main, MediaGoWhereTheyFitWithRoomToSpare) {
  const std::uint64_t needed = MediaBytes(ThreePictureShow());
  ASSERT_GT(needed, 4u * 4096);
  enum Where { First, Disk, Nowhere };
  const struct {
    std::optional<std::uint64_t> firstFree;
    std::optional<std::uint64_t> diskFree;  // nothing: no disk directory
    bool diskKnown;
    Where where;
  } cases[] = {
      {std::nullopt, std::nullopt, true, First},  // free space not known: taken as room
      {2 * needed, 0, true, First},
      {2 * needed - 1, 2 * needed, true, Disk},    // fits, but with no room to spare
      {needed, std::nullopt, true, Disk},
      {needed, 2 * needed - 1, true, Nowhere},
      {needed, std::nullopt, false, Nowhere},      // too little room and no disk directory
  };
  for (const auto& c : cases) {
    HeadlessRun run;
    run.SetShow(ThreePictureShow());
    const std::string first = run.platform.TemporaryPath();
    const std::string disk = run.platform.OwnTempDir() + "disk";
    fs::create_directory(disk);
    if (c.diskKnown) run.platform.SetDiskTemporaryPath(disk);
    if (c.firstFree) run.platform.SetFreeSpace(first, *c.firstFree);
    if (c.diskFree) run.platform.SetFreeSpace(disk + "/", *c.diskFree);
    run.platform.KeyAt(40);
    run.RunMain("/S");
    SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
    const auto& boxes = run.platform.MessageBoxes();
    if (c.where == Nowhere) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, "実行できません");
      EXPECT_EQ(boxes[0].caption, "ポルメロ");
      EXPECT_TRUE(run.platform.WindowRequests().empty());
      EXPECT_TRUE(ListDirectory(first).empty());
      EXPECT_TRUE(ListDirectory(disk).empty());
      continue;
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_GE(run.platform.FrameCount(), 1u);
    const std::string used = c.where == First ? first : disk + "/";
    EXPECT_EQ(run.state.TempDir, used);
    EXPECT_EQ(ListDirectory(used), std::vector<std::string>{"bgm.midi"});
    EXPECT_TRUE(ListDirectory(c.where == First ? disk : first).empty());
  }
}

TEST(Main, TheMusicGoesToTheLastingFolderThatTheChosenPicturesFolderNames) {
  // The pictures in a folder of the run's own, in the first directory or on
  // disk; the music in the lasting folder beside it, which the platform names
  // without the separator.
  for (const bool toDisk : {false, true}) {
    HeadlessRun run;
    run.SetShow(ThreePictureShow());
    const std::string own = run.platform.OwnTempDir();
    for (const char* dir : {"run", "lasting", "disk-run", "disk-lasting"}) fs::create_directory(own + dir);
    run.platform.SetTemporaryPath(own + "run/");
    run.platform.SetDiskTemporaryPath(own + "disk-run/");
    run.platform.SetMusicDirectory(own + "run/", own + "lasting");
    run.platform.SetMusicDirectory(own + "disk-run/", own + "disk-lasting");
    if (toDisk) run.platform.SetFreeSpace(own + "run/", 0);
    run.platform.KeyAt(40);
    run.RunMain("/S");
    SCOPED_TRACE(toDisk ? "on disk" : "first");
    const std::string pictures = own + (toDisk ? "disk-run/" : "run/");
    const std::string music = own + (toDisk ? "disk-lasting/" : "lasting/");
    EXPECT_EQ(run.state.TempDir, pictures);
    EXPECT_EQ(run.state.MusicDir, music);
    EXPECT_GE(run.platform.FrameCount(), 1u);
    // The pictures were there for the show and went at its end; the music stays.
    EXPECT_TRUE(run.platform.MessageBoxes().empty());
    EXPECT_TRUE(ListDirectory(pictures).empty());
    EXPECT_EQ(ListDirectory(music), std::vector<std::string>{"bgm.midi"});
    EXPECT_TRUE(ListDirectory(own + (toDisk ? "lasting" : "disk-lasting")).empty());
    ASSERT_FALSE(run.platform.MediaCommands().empty());
    EXPECT_EQ(run.platform.MediaCommands()[0].command, "open \"" + music + "bgm.midi\" alias bgm");
  }
}

// Raises a stop request after a given number of files written, pictures'
// headers checked or pictures decoded.
struct StoppingPlatform : HeadlessPlatform {
  int stopAfterWrites = -1;
  int stopAfterHeaders = -1;
  int stopAfterDecodes = -1;
  std::atomic<int> writes{0};
  std::atomic<int> headers{0};
  std::atomic<int> decodes{0};
  bool WriteNewFileFrom(const std::string& path, std::uint64_t length, const ChunkSource& source) override {
    const bool ok = HeadlessPlatform::WriteNewFileFrom(path, length, source);
    if (++writes == stopAfterWrites) RequestStop();
    return ok;
  }
  // Asked once for every header that passed its check.
  std::uint64_t PictureDecodingWorkBytes(const PictureHeader& header) override {
    if (++headers == stopAfterHeaders) RequestStop();
    return HeadlessPlatform::PictureDecodingWorkBytes(header);
  }
  PictureRef LoadPicture(const std::string& path) override {
    PictureRef picture = HeadlessPlatform::LoadPicture(path);
    if (++decodes == stopAfterDecodes) RequestStop();
    return picture;
  }
};

// The pictures are written while their headers are checked (from the program
// file) and the first ones decoded: a stop is seen before the next file is
// written, the next header is checked and the next picture is decoded, and no
// window is shown.
TEST(Main, AStopDuringStartUpEndsItBeforeTheNextFileAndRemovesThePictures) {
  ShowData show = ThreePictureShow();
  for (int i = 0; i < 40; ++i) show.Slides.push_back(SolidSlide("p" + std::to_string(i), 8, 8, 0x808080, 20));
  show.SlideCount = static_cast<std::int32_t>(show.Slides.size());
  const int files = 1 + 3 + 40;  // the music and the distinct pictures
  const int pictures = files - 1;
  constexpr int kAny = -1;
  const struct {
    const char* when;
    bool atStart;
    int afterWrites;
    int afterHeaders;
    int afterDecodes;
    int writes;   // how many files are written before the stop is seen (kAny: some, up to all)
    int headers;  // how many pictures' headers are checked
    int decodes;  // how many are decoded at most
  } cases[] = {
      {"before anything", true, -1, -1, -1, 0, 0, 0},
      {"after the music", false, 1, -1, -1, 1, 0, 0},
      {"after three pictures", false, 4, -1, -1, 4, kAny, 3},
      {"after the second header", false, -1, 2, -1, kAny, 2, 0},
      {"after the last header", false, -1, pictures, -1, kAny, pictures, 0},
      {"after the second decode", false, -1, -1, 2, kAny, pictures, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    StoppingPlatform platform;
    const fs::path programDir = fs::path(platform.OwnTempDir()) / "program";
    fs::create_directory(programDir);
    testing::WriteShowFile(programDir / "show.scr", show);
    const std::string temp = platform.OwnTempDir() + "temp/";
    fs::create_directory(temp);
    platform.SetTemporaryPath(temp);
    platform.SetProgramFile(programDir.string(), "show.scr");
    platform.SetArgumentText("/S");
    platform.SetDecodeThreads(1);
    platform.stopAfterWrites = c.afterWrites;
    platform.stopAfterHeaders = c.afterHeaders;
    platform.stopAfterDecodes = c.afterDecodes;
    if (c.atStart) platform.StopAt(0);
    platform.KeyAt(100);  // ends a show that was begun all the same
    ProgramState state;
    Main(platform, state);
    if (c.writes == kAny) {
      EXPECT_GE(platform.writes.load(), 1);
      EXPECT_LE(platform.writes.load(), files);
    } else {
      EXPECT_EQ(platform.writes.load(), c.writes);
    }
    if (c.headers != kAny) {
      EXPECT_EQ(platform.headers.load(), c.headers);
    }
    EXPECT_LE(platform.headers.load(), pictures);
    EXPECT_LE(platform.decodes.load(), c.decodes);
    EXPECT_TRUE(platform.MessageBoxes().empty());
    EXPECT_EQ(platform.FrameCount(), 0u);
    for (const std::string& request : platform.WindowRequests()) EXPECT_NE(request, "show");
    // What was written is gone again, but for the music, which stays as after any show.
    const std::vector<std::string> left = ListDirectory(temp);
    EXPECT_EQ(left, c.writes == 0 ? std::vector<std::string>{} : std::vector<std::string>{"bgm.midi"});
  }
}

// Holds back the writing of the files named "late..." until the first frame
// is made visible (or a few seconds have passed, when the show waits for them).
struct LateWritesPlatform : HeadlessPlatform {
  std::mutex mutex;
  std::condition_variable shown;
  bool presented = false;
  bool gaveUp = false;  // the show waited for them: the others are not held back
  int lateBeforeFirstFrame = 0;
  bool WriteNewFileFrom(const std::string& path, std::uint64_t length, const ChunkSource& source) override {
    if (fs::path(path).filename().string().rfind("late", 0) == 0) {
      std::unique_lock lock(mutex);
      if (!gaveUp && !shown.wait_for(lock, std::chrono::seconds(5), [&] { return presented; })) gaveUp = true;
      if (!presented) ++lateBeforeFirstFrame;
    }
    return HeadlessPlatform::WriteNewFileFrom(path, length, source);
  }
  void PresentCanvas(Surface& canvas) override {
    HeadlessPlatform::PresentCanvas(canvas);
    std::lock_guard lock(mutex);
    presented = true;
    shown.notify_all();
  }
};

// A show decoded ahead shows its first slide before the pictures it does not
// need yet are written, every picture checked all the same: one whose header
// is bad is refused before the window although its file is written last.
TEST(Main, AShowDecodedAheadShowsItsFirstSlideBeforeTheLastFilesAreWritten) {
  ShowData show;
  show.PictureWidth = 8;
  show.PictureHeight = 8;
  for (int i = 0; i < 10; ++i) {
    show.Slides.push_back(SolidSlide((i < 3 ? "first" : "late") + std::to_string(i), 8, 8, 0x102030 * (i + 1), 20));
  }
  show.SlideCount = 10;
  ShowData badLast = show;
  badLast.Slides[9].FileData = testing::SolidPng(20000, 8, 0x00FF00);  // wider than any picture may be
  for (const bool bad : {false, true}) {
    SCOPED_TRACE(bad ? "a bad header last" : "sound");
    const char* old = std::getenv("SLIDESAVER_PICTURE_BUDGET");
    const std::optional<std::string> kept = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("SLIDESAVER_PICTURE_BUDGET", "1", 1);  // the first three slides before the window
    LateWritesPlatform platform;
    const fs::path programDir = fs::path(platform.OwnTempDir()) / "program";
    fs::create_directory(programDir);
    testing::WriteShowFile(programDir / "show.scr", bad ? badLast : show);
    const std::string temp = platform.OwnTempDir() + "temp/";
    fs::create_directory(temp);
    platform.SetTemporaryPath(temp);
    platform.SetProgramFile(programDir.string(), "show.scr");
    platform.SetArgumentText("/S");
    platform.KeyAt(300);
    ProgramState state;
    Main(platform, state);
    if (kept) {
      ::setenv("SLIDESAVER_PICTURE_BUDGET", kept->c_str(), 1);
    } else {
      ::unsetenv("SLIDESAVER_PICTURE_BUDGET");
    }
    if (bad) {
      EXPECT_EQ(platform.FrameCount(), 0u);
      ASSERT_EQ(platform.MessageBoxes().size(), 1u);
      EXPECT_NE(platform.MessageBoxes()[0].text.find("late9"), std::string::npos) << platform.MessageBoxes()[0].text;
    } else {
      EXPECT_EQ(platform.lateBeforeFirstFrame, 0) << "the first frame waited for the last files";
      EXPECT_GT(platform.FrameCount(), 10u) << "around the show and on";
      EXPECT_TRUE(platform.MessageBoxes().empty());
    }
    EXPECT_TRUE(ListDirectory(temp).empty()) << "every picture file is gone at the end";
  }
}

TEST(Main, ALibraryEndingTheProcessTakesThePicturesWithItButNotAfterTheShowHasEnded) {
  // A library that gives up calls exit() (Xlib, an OpenMP runtime), here
  // from inside a media command; each case runs in a process of its own.
  const struct {
    const char* when;
    const char* command;  // the exit comes inside this command; none: the show ends on a key
    std::vector<std::string> left;
  } cases[] = {
      {"while the music opens", "open", {"bgm.midi"}},
      {"in a cycle", "status bgm mode", {"bgm.midi"}},
      {"as the show closes the music", "close bgm", {"bgm.midi"}},
      // After the normal end nothing more is removed: the picture the test
      // writes again then stays.
      {"after the show has ended", nullptr, {"a.png", "bgm.midi"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    HeadlessRun run;
    run.SetShow(ThreePictureShow());
    const std::string temp = run.platform.OwnTempDir() + "temp/";
    const std::string command = c.command != nullptr ? c.command : "";
    run.platform.SetMediaResponder([&](const std::string& text, char*, std::uint32_t) {
      if (!command.empty() && text.rfind(command, 0) == 0) std::exit(3);
      return 0u;
    });
    run.platform.KeyAt(200);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      run.RunMain("/S");
      std::ofstream(temp + "a.png") << "again";
      std::exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.command != nullptr ? 3 : 4);
    EXPECT_EQ(ListDirectory(temp), c.left);
  }
}

TEST(Main, PicturesAndSurfacesMustFitInHalfTheMemoryAvailableNow) {
  // The three surfaces of a 2048 x 2048 canvas take 48 MiB; the pictures are tiny.
  ShowData show = OneSlideShow();
  show.PictureWidth = 2048;
  show.PictureHeight = 2048;
  for (const std::uint64_t available : {std::uint64_t{64} << 20, std::uint64_t{97} << 20}) {
    HeadlessRun run;
    run.SetShow(show);
    run.platform.SetAvailableMemory(available);
    run.platform.KeyAt(40);
    run.RunMain("/S");
    const bool fits = available >= (std::uint64_t{96} << 20) + 2 * 64 * 48 * 4;
    SCOPED_TRACE(available >> 20);
    if (fits) {
      EXPECT_TRUE(run.platform.MessageBoxes().empty());
      EXPECT_GE(run.platform.FrameCount(), 1u);
    } else {
      ASSERT_EQ(run.platform.MessageBoxes().size(), 1u);
      EXPECT_EQ(run.platform.MessageBoxes()[0].caption, "エラー");
      EXPECT_NE(run.platform.MessageBoxes()[0].text.find("MiB"), std::string::npos);
      EXPECT_EQ(run.platform.FrameCount(), 0u);
    }
  }
}

TEST(Main, SwitchIsTheFirstTwoCharactersUpperCased) {
  EXPECT_EQ(SwitchOf("/sabc"), "/S");
  EXPECT_EQ(SwitchOf("/"), "/");
  EXPECT_EQ(SwitchOf(""), "");
  EXPECT_EQ(SwitchOf("\xe3\x81\x82"), "\xe3\x81");  // bytes, not characters, are cut
}

}  // namespace
}  // namespace slidesaver
