#include "startup/Module1.h"

#include <gtest/gtest.h>

#include <filesystem>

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
    EXPECT_EQ(run.state.ShowData, OneSlideShow());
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

TEST(Main, SwitchIsTheFirstTwoCharactersUpperCased) {
  EXPECT_EQ(SwitchOf("/sabc"), "/S");
  EXPECT_EQ(SwitchOf("/"), "/");
  EXPECT_EQ(SwitchOf(""), "");
  EXPECT_EQ(SwitchOf("\xe3\x81\x82"), "\xe3\x81");  // bytes, not characters, are cut
}

}  // namespace
}  // namespace slidesaver
