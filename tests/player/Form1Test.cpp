// The show loop, frame by frame on the headless clock (one tick per yield).
#include "player/Form1.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "startup/MediaFiles.h"
#include "support/TestShows.h"

namespace slidesaver {
namespace {

using testing::SolidSlide;

constexpr Pixel kRed = 0xFF0000;
constexpr Pixel kGreen = 0x00FF00;
constexpr Pixel kBlue = 0x0000FF;
constexpr std::int32_t kGrey = 0x404040;  // a show colour: same bytes either way

// A show run through Form1 directly on the headless platform.
struct ShowRun {
  explicit ShowRun(ShowData show) {
    temp = platform.OwnTempDir() + "temp/";
    std::filesystem::create_directory(temp);
    state.ShowData = std::move(show);
    state.TempDir = temp;
    ExtractMedia(platform, state.ShowData, temp);
  }
  void Run() {
    Form1 form(platform, state, [this] { RemovePictures(platform, state.ShowData, temp); });
    form.Open();
    startCursor = form.StartCursor;
    form.Close();
  }
  std::vector<std::uint32_t> FrameTicks() const {
    std::vector<std::uint32_t> ticks;
    for (const auto& frame : platform.Frames()) ticks.push_back(frame.tick);
    return ticks;
  }
  Pixel FramePixel(std::size_t frame, int x, int y) const { return platform.Frames().at(frame).image.At(x, y); }

  HeadlessPlatform platform;
  ProgramState state;
  std::string temp;
  Point startCursor;
};

ShowData Show(std::vector<SlideInfo> slides, int width = 40, int height = 30) {
  ShowData show;
  show.PictureWidth = width;
  show.PictureHeight = height;
  show.BackColor = kGrey;
  show.Slides = std::move(slides);
  show.SlideCount = static_cast<std::int32_t>(show.Slides.size());
  return show;
}

TEST(Form1, LaysTheCanvasOutWithEachHalfTruncatedOnItsOwn) {
  const struct {
    int sw, sh, pw, ph, left, top;
  } cases[] = {
      {1024, 768, 640, 480, 192, 144}, {800, 600, 640, 480, 80, 60},   {1024, 768, 641, 480, 192, 144},
      {1024, 768, 640, 481, 192, 144}, {800, 600, 1024, 768, -112, -84}, {1025, 769, 3, 3, 511, 383},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Form1::CanvasPosition(c.sw, c.sh, c.pw, c.ph), (Point{c.left, c.top}));
  }
  ShowRun run(Show({SolidSlide("a", 10, 10, kRed)}, 641, 480));
  run.platform.KeyAt(30);
  run.Run();
  const std::vector<std::string> expected = {"create", "place 192 144 641 480", "show", "redraw", "topmost", "destroy"};
  EXPECT_EQ(run.platform.WindowRequests(), expected);
  EXPECT_EQ(run.platform.Frames().at(0).left, 192);
}

TEST(Form1, EachSlideStaysUntilMoreThanItsShowTimeHasPassed) {
  const struct {
    const char* what;
    std::uint32_t startTick;
    std::vector<std::int32_t> showTimes;
    std::vector<std::uint32_t> frameTicks;
  } cases[] = {
      // First frame after the one start-up yield; then ShowTime + 1 waiting yields and the end-of-cycle yield.
      {"ordinary", 100, {5, 3}, {101, 108, 113, 120}},
      {"zero waits one tick", 0, {0}, {1, 3, 5, 7}},
      {"negative never yields", 0, {-5}, {1, 2, 3, 4}},
      {"across the wrap", 0xFFFFFFF0u, {30}, {0xFFFFFFF1u, 0x00000011u, 0x00000031u}},
  };
  for (const auto& c : cases) {
    std::vector<SlideInfo> slides;
    for (std::int32_t t : c.showTimes) slides.push_back(SolidSlide(std::to_string(slides.size()), 8, 8, kRed, t));
    ShowRun run(Show(slides));
    run.platform.SetTickCount(c.startTick);
    run.platform.SetKeepFrameImages(false);
    // Stop after enough frames by raising the request from the frame observer.
    std::size_t frames = 0;
    const std::size_t wanted = c.frameTicks.size();
    run.platform.SetFrameObserver([&](std::uint32_t, const Surface&) {
      if (++frames == wanted) run.state.EndFlag = -1;
    });
    run.Run();
    EXPECT_EQ(run.FrameTicks(), c.frameTicks) << c.what;
  }
}

TEST(Form1, TheCutReplacesTheCanvasAndOtherCodesDrawOverIt) {
  // A full red slide, then a small blue one in the middle: after a cut the
  // canvas is the blue square on the background; with no transition at all
  // the red stays around the square.
  const struct {
    std::int32_t effectNo;
    Pixel around;
  } cases[] = {{0, PixelFromColorRef(kGrey)}, {11, kRed}, {-1, kRed}};
  for (const auto& c : cases) {
    ShowRun run(Show({SolidSlide("red", 40, 30, kRed, 2, c.effectNo), SolidSlide("blue", 10, 10, kBlue, 2, 0, 15, 10)}));
    run.platform.KeyAt(6);  // in the second slide's wait
    run.Run();
    ASSERT_EQ(run.platform.Frames().size(), 2u) << c.effectNo;
    EXPECT_EQ(run.FramePixel(0, 0, 0), kRed);
    EXPECT_EQ(run.FramePixel(1, 20, 15), kBlue) << c.effectNo;
    EXPECT_EQ(run.FramePixel(1, 0, 0), c.around) << c.effectNo;
    EXPECT_EQ(run.FramePixel(1, 39, 29), c.around) << c.effectNo;
  }
}

TEST(Form1, SlidesAreDrawnAtTheirOffsetsClippedToTheCanvas) {
  ShowRun run(Show({SolidSlide("big", 50, 50, kGreen, 1, 0, -5, -30), SolidSlide("red", 4, 4, kRed, 1, 0, 38, 28)}));
  run.platform.KeyAt(4);
  run.Run();
  ASSERT_GE(run.platform.Frames().size(), 2u);
  // The first picture covers rows 0-19 only (50 - 30 rows reach the canvas).
  EXPECT_EQ(run.FramePixel(0, 0, 19), kGreen);
  EXPECT_EQ(run.FramePixel(0, 0, 20), PixelFromColorRef(kGrey));
  // The second is cut at the canvas's right and bottom edges.
  EXPECT_EQ(run.FramePixel(1, 39, 29), kRed);
  EXPECT_EQ(run.FramePixel(1, 37, 29), PixelFromColorRef(kGrey));
}

TEST(Form1, ALoneSlideLeadsToItselfEveryCycle) {
  ShowRun run(Show({SolidSlide("only", 40, 30, kGreen, 3)}));
  std::size_t frames = 0;
  run.platform.SetFrameObserver([&](std::uint32_t, const Surface&) {
    if (++frames == 4) run.state.EndFlag = -1;
  });
  run.Run();
  ASSERT_EQ(run.platform.Frames().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(run.FramePixel(i, 5, 5), kGreen);
}

TEST(Form1, AStopInTheWaitFinishesTheCycleAndRestoresTheCursor) {
  for (const int startCount : {0, 1, -3}) {
    ShowRun run(Show({SolidSlide("a", 40, 30, kRed, 100), SolidSlide("b", 40, 30, kBlue, 100)}));
    run.platform.SetCursorCount(startCount);
    run.platform.KeyAt(50);
    run.Run();
    // One frame only: the cut into b is drawn but never shown.
    EXPECT_EQ(run.platform.Frames().size(), 1u);
    EXPECT_EQ(run.platform.CursorCount(), 0) << startCount;
    EXPECT_TRUE(run.platform.MessageBoxes().empty());
    // The key came at tick 50; the wait ended in that yield, then the end-of-cycle yield.
    EXPECT_EQ(run.platform.GetTickCount(), 52u);
  }
}

TEST(Form1, InputBeforeTheShowHasStartedIsDiscarded) {
  ShowRun run(Show({SolidSlide("a", 40, 30, kRed, 5)}));
  run.platform.KeyAt(0);  // handled in the start-up yield, before EndFlag is cleared
  run.platform.MouseDownAt(0, {3, 3});
  run.platform.KeyAt(20);
  run.Run();
  EXPECT_GE(run.platform.Frames().size(), 2u);
  EXPECT_EQ(run.platform.GetTickCount(), 22u);
}

TEST(Form1, TheMouseStopsTheShowOnlyOnceItHasLeftItsStartingPoint) {
  ShowRun run(Show({SolidSlide("a", 40, 30, kRed, 5)}));
  run.platform.SetCursorPos({500, 400});
  run.platform.MouseMoveAt(10, {500, 400});  // a move event that finds the cursor where it was
  run.platform.MouseMoveAt(20, {501, 400});  // one pixel away, over the canvas
  run.Run();
  EXPECT_EQ(run.startCursor, (Point{500, 400}));
  EXPECT_EQ(run.platform.GetTickCount(), 22u);

  ShowRun outside(Show({SolidSlide("a", 40, 30, kRed, 5)}));
  outside.platform.MouseMoveAt(9, {0, 1});  // outside the canvas, on the window
  outside.Run();
  EXPECT_EQ(outside.platform.GetTickCount(), 11u);  // handled in the yield at 9, then the cycle's last yield
}

TEST(Form1, AnyFailureEndsTheShowInTheErrorBox) {
  const auto expectErrorBox = [](ShowRun& run, const std::string& descriptionPart, const std::string& source) {
    run.Run();
    ASSERT_EQ(run.platform.MessageBoxes().size(), 1u);
    const auto& box = run.platform.MessageBoxes()[0];
    EXPECT_EQ(box.caption, "エラー");
    EXPECT_EQ(box.icon, MessageIcon::Warning);
    const std::string head = "不明のエラーが発生しました。\r\n";
    EXPECT_EQ(box.text.substr(0, head.size()), head);
    EXPECT_NE(box.text.find(descriptionPart), std::string::npos) << box.text;
    EXPECT_EQ(box.text.substr(box.text.size() - source.size() - 2), "\r\n" + source) << box.text;
    // Before the window was shown and before the cursor was hidden.
    EXPECT_EQ(run.platform.WindowRequests(), (std::vector<std::string>{"create", "destroy"}));
    EXPECT_EQ(run.platform.CursorCount(), 0);
    EXPECT_TRUE(run.platform.Frames().empty());
  };
  {
    ShowRun run(Show({}));
    expectErrorBox(run, "no slides", "Form1");
  }
  {
    ShowRun run(Show({SolidSlide("a", 8, 8, kRed), SolidSlide("b", 8, 8, kRed)}));
    std::filesystem::remove(run.temp + "b");
    expectErrorBox(run, "b", "SDL_image");
  }
  {
    ShowRun run(Show({SolidSlide("a", 8, 8, kRed), SlideInfo{"junk", 10, 0, 0, 0, {'n', 'o', 't', ' ', 'a', ' ', 'p'}}}));
    expectErrorBox(run, "junk", "Form1");  // refused before any decoder sees it
  }
  {
    ShowData show = Show({SolidSlide("a", 8, 8, kRed)});
    show.SlideCount = 2;
    ShowRun run(show);
    expectErrorBox(run, "Slide 1", "Form1");
  }
  {
    ShowRun run(Show({SolidSlide("a", 8, 8, kRed), SolidSlide("../a", 8, 8, kRed)}));
    expectErrorBox(run, "plain file name", "Form1");
  }
  {
    ShowRun run(Show({SolidSlide("a", 8, 8, kRed)}, 100000, 100000));
    expectErrorBox(run, "canvas size", "Form1");
  }
}

TEST(Form1, ACanvasUpToTheLimitOnEachSideIsShownAndOneBeyondIsRefused) {
  const struct {
    int width, height;
    bool shown;
  } cases[] = {
      {16384, 1, true}, {1, 16384, true}, {0, 1, true},      {1, 0, true},
      {16385, 1, false}, {1, 16385, false}, {-1, 1, false}, {1, -1, false},
  };
  for (const auto& c : cases) {
    ShowRun run(Show({SolidSlide("a", 1, 1, kRed)}, c.width, c.height));
    run.platform.KeyAt(30);
    run.Run();
    const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height);
    if (c.shown) {
      EXPECT_TRUE(run.platform.MessageBoxes().empty()) << what;
      EXPECT_FALSE(run.platform.Frames().empty()) << what;
      EXPECT_EQ(run.platform.Frames().at(0).image.Width, c.width) << what;
    } else {
      ASSERT_EQ(run.platform.MessageBoxes().size(), 1u) << what;
      EXPECT_NE(run.platform.MessageBoxes()[0].text.find("The canvas size " + what + " is out of range."),
                std::string::npos)
          << run.platform.MessageBoxes()[0].text;
    }
  }
}

TEST(Form1, SlidesNamingOneFileShowTheSamePicture) {
  ShowData show = Show({SolidSlide("a", 40, 30, kRed, 1), SolidSlide("b", 40, 30, kBlue, 1)});
  show.Slides.push_back({"a", 1, 0, 0, 0, {0}});
  show.SlideCount = 3;
  ShowRun run(show);
  run.platform.KeyAt(7);
  run.Run();
  ASSERT_EQ(run.platform.Frames().size(), 3u);
  EXPECT_EQ(run.FramePixel(0, 1, 1), kRed);
  EXPECT_EQ(run.FramePixel(1, 1, 1), kBlue);
  EXPECT_EQ(run.FramePixel(2, 1, 1), kRed);
  EXPECT_TRUE(testing::ListDirectory(run.temp).empty());
}

// Records stored past SlideCount belong to no slide: the loop neither decodes
// nor shows them, even when their files lie in TempDir.
TEST(Form1, RecordsBeyondTheSlideCountAreNeverDecodedNorShown) {
  struct Case {
    const char* what;
    SlideInfo extra;
  };
  const Case cases[] = {
      {"a picture of its own", SolidSlide("c", 40, 30, kBlue, 1)},
      {"a file that cannot be decoded", SlideInfo{"c", 1, 0, 0, 0, {'n', 'o', 't', ' ', 'a', ' ', 'p'}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowData show = Show({SolidSlide("a", 40, 30, kRed, 1, 0), SolidSlide("b", 40, 30, kGreen, 1, 0), c.extra});
    show.SlideCount = 2;
    ShowRun run(show);
    testing::WriteFileBytes(std::filesystem::path(run.temp) / "c", c.extra.FileData.Held());
    std::size_t frames = 0;
    run.platform.SetFrameObserver([&](std::uint32_t, const Surface&) {
      if (++frames == 6) run.state.EndFlag = -1;
    });
    run.Run();
    EXPECT_TRUE(run.platform.MessageBoxes().empty());
    ASSERT_EQ(run.platform.Frames().size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(run.FramePixel(i, 5, 5), i % 2 == 0 ? kRed : kGreen) << "frame " << i;
  }
}

}  // namespace
}  // namespace slidesaver
