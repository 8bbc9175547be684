// Where a show begins: the slide after the last one its last run showed,
// the same slide for players started together, slide 0 for an edited show
// and for a record that cannot be trusted. Frame by frame on the headless
// platform, whose kept texts live in memory.
#include "player/ShowProgress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "player/Form1.h"
#include "startup/MediaFiles.h"
#include "support/TestShows.h"

namespace slidesaver {
namespace {

using testing::SolidSlide;

constexpr std::int64_t kMinute = 60000;
constexpr std::int64_t kT = 1700000000000;  // a calendar time in ms

// Slides of different sizes, places, times and transitions (random tiles
// among them, and a code with no transition, which leaves the outgoing
// slide around the incoming one), the last leading into the first.
ShowData MixedShow() {
  ShowData show;
  show.PictureWidth = 40;
  show.PictureHeight = 30;
  show.BackColor = 0x202020;
  const Pixel colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};
  const std::int32_t effects[] = {3, 11, 5, 0, 9};
  for (int i = 0; i < 5; ++i) {
    show.Slides.push_back(SolidSlide(std::to_string(i), 40 - 5 * i, 30 - 4 * i, colours[i], 7 + 3 * i, effects[i],
                                     i, 2 * i - 1));
  }
  show.SlideCount = 5;
  return show;
}

struct Frames {
  std::vector<std::uint32_t> ticks;
  std::vector<std::vector<Pixel>> images;
};

// A show run through Form1 on a headless platform of its own.
struct ShowRun {
  explicit ShowRun(ShowData show) {
    temp = platform.OwnTempDir() + "temp/";
    std::filesystem::create_directory(temp);
    state.ShowData = std::move(show);
    state.TempDir = temp;
    ExtractMedia(platform, state.ShowData, temp);
  }
  // Runs the show; it ends after `frames` make-visibles when that is not 0.
  void Run(std::size_t frames = 0) {
    std::size_t seen = 0;
    platform.SetFrameObserver([&, frames](std::uint32_t, const Surface&) {
      if (++seen == frames) state.EndFlag = -1;
      if (onFrame) onFrame(seen);
    });
    Form1 form(platform, state, [this] { RemovePictures(platform, state.ShowData, temp); });
    form.Open();
    form.Close();
  }
  Frames Seen() const {
    Frames seen;
    for (const auto& frame : platform.Frames()) {
      seen.ticks.push_back(frame.tick);
      seen.images.push_back(frame.image.Pixels);
    }
    return seen;
  }
  std::string Kept() const { return platform.KeptText(Name()); }
  std::string Name() const { return "progress-" + ShowProgressKey(state.ShowData); }

  HeadlessPlatform platform;
  ProgramState state;
  std::string temp;
  std::function<void(std::size_t frame)> onFrame;
};

std::string Record(const ShowData& show, std::int32_t first, std::int64_t started, std::int32_t next) {
  return "slidesaver-progress " + ShowProgressKey(show) + " " + std::to_string(first) + " " +
         std::to_string(started) + " " + std::to_string(next) + "\n";
}

// The next slide a record names (its last field).
std::int32_t NextOf(const std::string& record) { return std::stoi(record.substr(record.rfind(' ') + 1)); }

// The slide a show begins at with this text kept under its name.
std::int32_t StartWith(const ShowData& show, const std::string& kept, std::int64_t started = kT + kMinute) {
  HeadlessPlatform platform;
  platform.SetProcessStartTime(started);
  platform.SetKeptText("progress-" + ShowProgressKey(show), kept);
  return ShowProgress(platform, show).StartingSlide();
}

ShowData Rotated(ShowData show, std::int32_t first) {
  std::rotate(show.Slides.begin(), show.Slides.begin() + first, show.Slides.end());
  return show;
}

TEST(ShowProgress, ARunBeginsAfterTheLastSlideTheRunBeforeShowedWithTheFramesOfARunFromThere) {
  const ShowData show = MixedShow();
  // When each slide comes on the screen in a run from slide 0.
  ShowRun reference(show);
  reference.Run(300);
  const auto& shown = reference.platform.Keeps();
  ASSERT_GE(shown.size(), 5u);
  for (const std::int32_t last : {0, 2, 4}) {
    // The first run ends while `last` is on show...
    ShowRun first(show);
    first.platform.SetProcessStartTime(kT);
    first.platform.KeyAt(shown[static_cast<std::size_t>(last)].tick + 2);
    first.Run();
    const std::int32_t expected = last == 4 ? 0 : last + 1;
    EXPECT_EQ(first.Kept(), Record(show, 0, kT, expected)) << last;
    // ...the next begins at the slide after it: frame for frame the run of
    // the show that begins there (its time, its transitions), ticks included.
    ShowRun next(show);
    next.platform.SetProcessStartTime(kT + kMinute);
    next.platform.SetKeptText(next.Name(), first.Kept());
    next.Run(40);
    ShowRun from(Rotated(show, expected));
    from.Run(40);
    const Frames a = next.Seen();
    const Frames b = from.Seen();
    EXPECT_EQ(a.ticks, b.ticks) << last;
    EXPECT_TRUE(a.images == b.images) << last;
    // What it keeps names its own first slide and start.
    EXPECT_EQ(next.Kept(), Record(show, expected, kT + kMinute, NextOf(next.Kept()))) << last;
  }
}

TEST(ShowProgress, PlayersStartedTogetherBeginAtTheSameSlide) {
  const ShowData show = MixedShow();
  // A player that began at slide 2 at kT and is at slide 3 now.
  const std::string kept = Record(show, 2, kT, 4);
  const struct {
    std::int64_t started;
    std::int32_t slide;
  } cases[] = {
      {kT, 2},
      {kT + kStartedTogetherMs - 1, 2},
      {kT - kStartedTogetherMs + 1, 2},  // started first, read the record later
      {kT + kStartedTogetherMs, 4},
      {kT - kStartedTogetherMs, 4},
      {kT + 10 * kMinute, 4},
  };
  for (const auto& c : cases) EXPECT_EQ(StartWith(show, kept, c.started), c.slide) << c.started - kT;

  // The two players of a host's two monitors, each through the show loop:
  // the second begins where the first began, though the first has moved on.
  ShowRun left(show);
  left.platform.SetProcessStartTime(kT + kMinute);
  left.platform.SetKeptText(left.Name(), Record(show, 0, kT, 3));
  left.Run(12);
  ShowRun right(show);
  right.platform.SetProcessStartTime(kT + kMinute + 300);
  right.platform.SetKeptText(right.Name(), left.Kept());
  right.Run(12);
  EXPECT_NE(left.Kept(), Record(show, 3, kT + kMinute, 4)) << "the first moved on";
  const Frames a = left.Seen();
  const Frames b = right.Seen();
  EXPECT_TRUE(a.images == b.images);
  EXPECT_EQ(b.images.at(0).at(6 * 40 + 4), 0xFFFF00u) << "slide 3 first";
  EXPECT_EQ(right.Kept(), Record(show, 3, kT + kMinute + 300, NextOf(left.Kept())));
}

TEST(ShowProgress, AnythingButARecordOfThisShowWithItsSlidesBeginsAtSlideZero) {
  const ShowData show = MixedShow();
  ShowData other = show;
  other.Slides[1].ShowTime += 1;
  const std::string key = ShowProgressKey(show);
  const std::string tag = "slidesaver-progress " + key + " ";
  const struct {
    const char* what;
    std::string kept;
    std::int32_t slide;
  } cases[] = {
      {"a record of this show", tag + "0 0 3\n", 3},
      {"its last slide", tag + "0 0 4\n", 4},
      {"nothing kept", "", 0},
      {"rubbish", "\x7f" "ELF\x02\x01\x01", 0},
      {"another show's record", Record(other, 0, 0, 3), 0},
      {"another tag", "slidesaver-progres " + key + " 0 0 3\n", 0},
      {"no line end", tag + "0 0 3", 0},
      {"two line ends", tag + "0 0 3\n\n", 0},
      {"a field more", tag + "0 0 3 1\n", 0},
      {"a field less", tag + "0 3\n", 0},
      {"two spaces", tag + "0 0  3\n", 0},
      {"a space at the end", tag + "0 0 3 \n", 0},
      {"a sign", tag + "0 0 +3\n", 0},
      {"a number and more", tag + "0 0 3x\n", 0},
      {"beyond the show", tag + "0 0 5\n", 0},
      {"far beyond", tag + "0 0 2147483647\n", 0},
      {"beyond 32 bits", tag + "0 0 4294967299\n", 0},
      {"negative", tag + "0 0 -1\n", 0},
      {"a start beyond 64 bits", tag + "0 99999999999999999999 3\n", 0},
      {"the smallest start", tag + "0 -9223372036854775808 3\n", 3},
      {"a first slide beyond the show, started together", tag + "7 " + std::to_string(kT + kMinute) + " 3\n", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(StartWith(show, c.kept), c.slide) << c.what;
}

TEST(ShowProgress, AnEditedShowBeginsAfresh) {
  const ShowData show = MixedShow();
  const std::string kept = Record(show, 0, kT, 3);
  const struct {
    const char* what;
    std::function<void(ShowData&)> edit;
  } cases[] = {
      {"a picture's name", [](ShowData& s) { s.Slides[2].FileName = "2b"; }},
      {"a name's length, the bytes the same", [](ShowData& s) {
         s.Slides[0].FileName = "01";
         s.Slides[1].FileName = "";
       }},
      {"a time", [](ShowData& s) { s.Slides[4].ShowTime += 1; }},
      {"a place across", [](ShowData& s) { s.Slides[3].OffsetX += 1; }},
      {"a place down", [](ShowData& s) { s.Slides[3].OffsetY += 1; }},
      {"a transition", [](ShowData& s) { s.Slides[0].EffectNo = 4; }},
      {"a picture's size", [](ShowData& s) { s.Slides[1].FileData = testing::SolidPng(9, 9, 0xFF00FF); }},
      {"a slide more", [](ShowData& s) {
         s.Slides.push_back(s.Slides[0]);
         s.SlideCount += 1;
       }},
      {"the canvas's width", [](ShowData& s) { s.PictureWidth += 1; }},
      {"the canvas's height", [](ShowData& s) { s.PictureHeight += 1; }},
      {"the canvas's colour", [](ShowData& s) { s.BackColor = 0x202021; }},
  };
  ASSERT_EQ(StartWith(show, kept), 3);
  for (const auto& c : cases) {
    ShowData edited = show;
    c.edit(edited);
    EXPECT_NE(ShowProgressKey(edited), ShowProgressKey(show)) << c.what;
    HeadlessPlatform platform;
    platform.SetProcessStartTime(kT + kMinute);
    platform.SetKeptText("progress-" + ShowProgressKey(show), kept);
    EXPECT_EQ(ShowProgress(platform, edited).StartingSlide(), 0) << c.what;
  }
  // Every build names a show the same way, so an update of the player keeps
  // where its shows were.
  ShowData small;
  small.PictureWidth = 640;
  small.PictureHeight = 480;
  small.BackColor = 0x123456;
  small.Slides = {{"a.jpg", 3000, -1, 2, 5, std::vector<std::uint8_t>(1000)}, {"b.png", 0, 0, 0, 0, {1}}};
  small.SlideCount = 2;
  EXPECT_EQ(ShowProgressKey(small), "01700e01801079e9");  // FNV-1a 64 of the fields, each 8 bytes little-endian
  // A record beyond the slides that count is not part of the show.
  ShowData spare = show;
  spare.Slides.push_back(show.Slides[0]);
  EXPECT_EQ(ShowProgressKey(spare), ShowProgressKey(show));
}

TEST(ShowProgress, WhatIsKept) {
  // A stop that comes in while a slide is put on the screen: the player is
  // ending, and what it keeps stays as the slide before left it.
  {
    ShowRun run(MixedShow());
    run.platform.SetProcessStartTime(kT);
    run.onFrame = [&](std::size_t) {
      if (run.platform.Keeps().size() == 2) run.platform.RequestStop();
    };
    run.Run();
    EXPECT_EQ(run.Kept(), Record(run.state.ShowData, 0, kT, 2));
  }
  // A slide that shows again and again keeps its record once.
  {
    ShowRun run([] {
      ShowData show = MixedShow();
      show.Slides.resize(1);
      show.SlideCount = 1;
      return show;
    }());
    run.Run(20);
    ASSERT_EQ(run.platform.Keeps().size(), 1u);
    EXPECT_EQ(run.Kept(), Record(run.state.ShowData, 0, 0, 0));
  }
}

}  // namespace
}  // namespace slidesaver
