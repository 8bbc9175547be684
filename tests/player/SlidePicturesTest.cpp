// Decoding ahead for shows beyond the picture budget, and decoding with
// threads that cannot be started.
#include "player/SlidePictures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/ShowFailure.h"
#include "support/TestShows.h"

namespace slidesaver {
namespace {

using testing::SolidPng;

// Sets SLIDESAVER_PICTURE_BUDGET for a scope (nothing: unset) and puts back what was there.
class ScopedBudget {
 public:
  explicit ScopedBudget(std::optional<std::string> value) {
    if (const char* old = std::getenv(kName)) old_ = old;
    if (value) {
      ::setenv(kName, value->c_str(), 1);
    } else {
      ::unsetenv(kName);
    }
  }
  ~ScopedBudget() {
    if (old_) {
      ::setenv(kName, old_->c_str(), 1);
    } else {
      ::unsetenv(kName);
    }
  }

 private:
  static constexpr const char* kName = "SLIDESAVER_PICTURE_BUDGET";
  std::optional<std::string> old_;
};

// Counts the decodes of each file.
class CountingPlatform : public HeadlessPlatform {
 public:
  PictureRef LoadPicture(const std::string& path) override {
    {
      std::lock_guard lock(mutex);
      ++decodes[std::filesystem::path(path).filename().string()];
    }
    return HeadlessPlatform::LoadPicture(path);
  }
  std::thread StartThread(std::function<void()> work) override {
    ++threadStarts;
    return HeadlessPlatform::StartThread(std::move(work));
  }
  int DecodesOf(const std::string& name) {
    std::lock_guard lock(mutex);
    return decodes[name];
  }
  // Records the threads that return freed memory, then returns it.
  void ReturnFreedMemory() override {
    {
      std::lock_guard lock(mutex);
      trimThreads.push_back(std::this_thread::get_id());
    }
    HeadlessPlatform::ReturnFreedMemory();
  }
  std::mutex mutex;
  std::map<std::string, int> decodes;
  std::vector<std::thread::id> trimThreads;
  std::atomic<int> threadStarts{0};
};

constexpr Pixel kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0x808080, 0x102030};

struct AheadTest : ::testing::Test {
  AheadTest() {
    temp = platform.OwnTempDir() + "temp/";
    std::filesystem::create_directory(temp);
    for (std::size_t i = 0; i < std::size(kColours); ++i) Put(std::string(1, static_cast<char>('a' + i)), SolidPng(8, 8, kColours[i]));
  }
  void Put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(temp + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static ShowData ShowOf(const std::string& names) {
    ShowData show;
    show.PictureWidth = 8;
    show.PictureHeight = 8;
    for (const char name : names) show.Slides.push_back({std::string(1, name), 1, 0, 0, 0, {0}});
    show.SlideCount = static_cast<std::int32_t>(show.Slides.size());
    return show;
  }
  static Pixel ColourOf(char name) { return kColours[name - 'a']; }

  CountingPlatform platform;
  std::string temp;
};

TEST_F(AheadTest, BeyondTheBudgetOnlyTheSlidesAheadAreHeld) {
  const std::string names = "abacdefgha";
  const ShowData show = ShowOf(names);
  // Within the budget: everything at once, each distinct file decoded once.
  {
    SlidePictures all(platform, show, temp, 8 * 8 * 4 * 8);
    EXPECT_FALSE(all.DecodingAhead());
    EXPECT_EQ(all.Held(), 8u);
    EXPECT_EQ(platform.DecodesOf("a"), 1);
  }
  platform.decodes.clear();
  // Beyond it: the slide on show and the next two, around the show twice.
  SlidePictures ahead(platform, show, temp, 1, 4);
  EXPECT_TRUE(ahead.DecodingAhead());
  EXPECT_EQ(platform.DecodesOf("a"), 1) << "a, b, a: the shared picture is decoded once";
  EXPECT_EQ(platform.DecodesOf("d"), 0) << "nothing beyond the first slides before the window";
  for (int step = 0; step < 2 * static_cast<int>(names.size()); ++step) {
    const auto slide = static_cast<std::int32_t>(step % names.size());
    ahead.MoveTo(slide);
    EXPECT_EQ(ahead.At(slide)->At(0, 0), ColourOf(names[static_cast<std::size_t>(slide)])) << step;
    EXPECT_LE(ahead.Held(), 3u) << step;
  }
  // Once per round, the last slide's a and the first slide's a side by side counting as one.
  EXPECT_LE(platform.DecodesOf("a"), 4);
  EXPECT_EQ(platform.DecodesOf("h"), 2);
}

TEST_F(AheadTest, AShowThatBeginsLaterDecodesFromItsFirstSlide) {
  const ShowData show = ShowOf("abcdef");
  platform.FailThreadStartsAfter(0);  // no worker: what is decoded, the constructor decoded
  SlidePictures ahead(platform, show, temp, 1, 4, 0, 4);
  // Slides 4, 5 and 0 before the window, nothing of 1 to 3.
  for (const char* name : {"e", "f", "a"}) EXPECT_EQ(platform.DecodesOf(name), 1) << name;
  for (const char* name : {"b", "c", "d"}) EXPECT_EQ(platform.DecodesOf(name), 0) << name;
  EXPECT_EQ(ahead.At(4)->At(0, 0), ColourOf('e'));
  EXPECT_EQ(platform.DecodesOf("e"), 1);
}

// A budget that leaves room beyond the three slides always held: the slides
// ahead are held as far as the budget's bytes reach (8 by 8 pictures of 256
// bytes each), never fewer than three, the shared picture counted once.
TEST_F(AheadTest, TheBudgetsBytesSayHowManySlidesAheadAreHeld) {
  const ShowData show = ShowOf("abcdefgh");
  constexpr std::uint64_t kPicture = 8 * 8 * sizeof(Pixel);
  struct Case {
    std::uint64_t budget;
    std::size_t held;
  };
  const Case cases[] = {
      {1, 3}, {3 * kPicture, 3}, {4 * kPicture - 1, 3}, {4 * kPicture, 4}, {5 * kPicture + kPicture / 2, 5},
      {8 * kPicture - 1, 7},
  };
  for (const Case& c : cases) {
    SlidePictures ahead(platform, show, temp, c.budget, 2);
    ASSERT_TRUE(ahead.DecodingAhead()) << c.budget;
    for (const std::int32_t slide : {0, 1, 5, 7}) {
      ahead.MoveTo(slide);
      EXPECT_EQ(ahead.Wanted(), c.held) << "budget " << c.budget << ", slide " << slide;
      // Once they are decoded, those are the pictures held, and no others.
      for (std::size_t k = 0; k < c.held; ++k) ahead.At(static_cast<std::int32_t>((slide + k) % 8));
      EXPECT_EQ(ahead.Held(), c.held) << "budget " << c.budget << ", slide " << slide;
    }
  }
  // A picture shared by slides ahead takes its bytes once: a, b, a, c, a, d
  // with room for three pictures holds all six slides' pictures.
  const ShowData shared = ShowOf("abacadefgh");
  SlidePictures ahead(platform, shared, temp, 4 * kPicture, 2);
  ahead.MoveTo(0);
  EXPECT_EQ(ahead.Wanted(), 4u) << "a, b, c, d";
}

TEST_F(AheadTest, WhatIsHeldAndDecodedAtOnceFitsTheMemoryLimit) {
  const ShowData show = ShowOf("abcdefgh");
  const std::uint64_t picture = 8 * 8 * 4;
  const std::unique_ptr<ReadableFile> file = platform.OpenForReading(temp + "a");
  const std::uint64_t work = platform.PictureDecodingWorkBytes(ReadPictureHeader(*file));
  // Held: the three slides always held, the slide just shown and the
  // decoder's kept memory; each decode running counts whole with its work.
  const std::uint64_t held = 3 * picture + picture + platform.KeptPictureBytes(picture);
  const std::uint64_t decode = picture + work;
  const std::uint64_t one = held + decode + 3 * picture;  // the surfaces are as large as a picture
  const struct {
    std::uint64_t limit;
    int workers;  // -1: refused
  } cases[] = {
      {one - 1, -1}, {one, 0}, {one + decode - 1, 0}, {one + decode, 1}, {one + 4 * decode, 4}, {0, 4},
  };
  for (const auto& c : cases) {
    platform.threadStarts = 0;
    int workers = -1;
    try {
      SlidePictures ahead(platform, show, temp, 1, 8, c.limit);
      workers = platform.threadStarts.load();
      for (std::int32_t slide = 0; slide < 8; ++slide) {
        ahead.MoveTo(slide);
        EXPECT_EQ(ahead.At(slide)->At(3, 3), kColours[slide]);
      }
    } catch (const ShowFailure& failure) {
      EXPECT_NE(failure.Description().find("MiB"), std::string::npos);
    }
    EXPECT_EQ(workers, c.workers) << "limit " << c.limit;
  }
}

TEST_F(AheadTest, ThreadStartsThatFailLeaveTheWorkToTheThreadsThatRun) {
  const ShowData show = ShowOf("abcdefghabcdefgh");
  for (const unsigned starts : {0u, 1u, 3u}) {
    platform.FailThreadStartsAfter(starts);
    const std::vector<PictureRef> pictures = DecodeSlidePictures(platform, show, temp, 8);
    ASSERT_EQ(pictures.size(), 16u);
    for (std::size_t i = 0; i < pictures.size(); ++i) EXPECT_EQ(pictures[i]->At(3, 3), kColours[i % 8]) << starts;

    platform.FailThreadStartsAfter(starts);
    SlidePictures ahead(platform, show, temp, 1, 8);
    for (std::int32_t slide = 0; slide < 16; ++slide) {
      ahead.MoveTo(slide);
      EXPECT_EQ(ahead.At(slide)->At(3, 3), kColours[slide % 8]) << starts;
    }
  }
  EXPECT_GT(platform.ThreadStartsRefused(), 0u);
}

// Decoding ahead started, moved through and ended again and again in one
// process, some ends while workers are still decoding, with thread starts
// failing now and then: freed memory goes back to the system on the show's
// thread alone (the allocator's trim on a worker that then ends broke the
// allocator's own bookkeeping), and every picture is the right one.
TEST_F(AheadTest, StartsMovesAndEndsManyTimesReturningMemoryOnTheShowsThreadOnly) {
  const ShowData show = ShowOf("abcdefghhgfedcba");
  for (int round = 0; round < 150; ++round) {
    platform.FailThreadStartsAfter(round % 5 == 4 ? static_cast<unsigned>(round % 3) : ~0u);
    SlidePictures ahead(platform, show, temp, 1, 4);
    const int moves = round % 4;  // 0: ended while its first workers may still decode
    for (std::int32_t slide = 1; slide <= moves; ++slide) {
      ahead.MoveTo(slide);
      ASSERT_EQ(ahead.At(slide)->At(1, 1), ColourOf(show.Slides[static_cast<std::size_t>(slide)].FileName[0])) << round;
    }
  }
  platform.FailThreadStartsAfter(~0u);
  std::lock_guard lock(platform.mutex);
  ASSERT_FALSE(platform.trimThreads.empty());
  for (const std::thread::id id : platform.trimThreads) ASSERT_EQ(id, std::this_thread::get_id());
}

// Holds the decode of one file until it is let go, and tells when it has begun and ended.
class GatedPlatform : public CountingPlatform {
 public:
  explicit GatedPlatform(std::string gated) : gated_(std::move(gated)) {}
  PictureRef LoadPicture(const std::string& path) override {
    if (std::filesystem::path(path).filename() != gated_) return CountingPlatform::LoadPicture(path);
    std::unique_lock lock(gateMutex_);
    begun_ = true;
    gate_.notify_all();
    gate_.wait(lock, [this] { return open_; });
    lock.unlock();
    PictureRef picture = CountingPlatform::LoadPicture(path);
    ended = true;
    return picture;
  }
  void AwaitBegun() {
    std::unique_lock lock(gateMutex_);
    gate_.wait(lock, [this] { return begun_; });
  }
  void Open() {
    std::lock_guard lock(gateMutex_);
    open_ = true;
    gate_.notify_all();
  }
  std::atomic<bool> ended{false};

 private:
  std::string gated_;
  std::mutex gateMutex_;
  std::condition_variable gate_;
  bool begun_ = false;
  bool open_ = false;
};

// The show asking for a picture that a worker is still decoding waits for
// that decode, and gets its picture: it neither returns before the decode
// has ended nor decodes the picture a second time itself.
TEST_F(AheadTest, ThePictureAWorkerIsDecodingIsWaitedFor) {
  GatedPlatform gated("d");
  const ShowData show = ShowOf("abcde");
  SlidePictures ahead(gated, show, temp, 1, 2);  // slides 0-2 held: d is not begun
  ahead.MoveTo(1);                               // d wanted now: a worker takes it
  gated.AwaitBegun();
  PictureRef got;
  bool endedFirst = false;
  std::thread show_([&] {
    got = ahead.At(3);
    endedFirst = gated.ended.load();
  });
  // Time for the show's thread to be waiting; if it is late, it asks after
  // the decode and the test only proves less, never fails wrongly.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  gated.Open();
  show_.join();
  ASSERT_NE(got, nullptr);
  EXPECT_TRUE(endedFirst) << "the wait returned before the decode had ended";
  EXPECT_EQ(got->At(0, 0), ColourOf('d'));
  EXPECT_EQ(gated.DecodesOf("d"), 1);
}

TEST(PictureBudget, TheEnvironmentOrAnEighthOfTheAvailableMemoryUpTo512MiB) {
  HeadlessPlatform platform;
  const struct {
    std::optional<std::string> variable;
    std::uint64_t memory;
    std::uint64_t budget;
  } cases[] = {
      {std::nullopt, 0, 512ull << 20},        {std::nullopt, 1ull << 30, 128ull << 20},
      {std::nullopt, 64ull << 30, 512ull << 20}, {"1", 64ull << 30, 1},
      {"9000000000", 1ull << 30, 9000000000ull}, {"lots", 1ull << 30, 128ull << 20},
      {"-5", 1ull << 30, 128ull << 20},          {"", 1ull << 30, 128ull << 20},
  };
  for (const auto& c : cases) {
    ScopedBudget budget(c.variable);
    platform.SetAvailableMemory(c.memory);
    EXPECT_EQ(PictureBudget(platform.AvailableMemory()), c.budget) << c.variable.value_or("(unset)") << " " << c.memory;
  }
}

// Whole shows through Main on the headless platform.
ShowData MixedShow() {
  ShowData show;
  show.PictureWidth = 40;
  show.PictureHeight = 30;
  show.BackColor = 0x202020;
  for (int i = 0; i < 12; ++i) {
    if (i % 4 == 3) {
      show.Slides.push_back({std::to_string(i - 2), 3, 2, 1, i % 11, {0}});  // repeats an earlier picture
    } else {
      show.Slides.push_back(testing::SolidSlide(std::to_string(i), 20 + i, 30 - i, kColours[i % 8], i % 3, i % 11,
                                                i - 5, 3 - i));
    }
  }
  show.SlideCount = 12;
  return show;
}

struct Frames {
  std::vector<std::uint32_t> ticks;
  std::vector<std::vector<Pixel>> images;
  std::vector<std::string> boxes;
};

Frames RunShow(const ShowData& show, std::optional<std::string> budget, std::uint32_t keyAt,
               std::optional<unsigned> threadStarts = std::nullopt) {
  ScopedBudget scoped(std::move(budget));
  testing::HeadlessRun run;
  run.SetShow(show);
  if (threadStarts) run.platform.FailThreadStartsAfter(*threadStarts);
  run.platform.KeyAt(keyAt);
  run.RunMain("/S");
  Frames frames;
  for (const auto& frame : run.platform.Frames()) {
    frames.ticks.push_back(frame.tick);
    frames.images.push_back(frame.image.Pixels);
  }
  for (const auto& box : run.platform.MessageBoxes()) frames.boxes.push_back(box.text);
  return frames;
}

TEST(DecodingAhead, FramesAreTheSameWithAnyBudgetAndAnyThreads) {
  const ShowData show = MixedShow();
  const Frames whole = RunShow(show, std::nullopt, 3000);
  ASSERT_GT(whole.ticks.size(), 30u) << "two rounds and more";
  EXPECT_TRUE(whole.boxes.empty());
  for (const char* budget : {"1", "4000", "12000"}) {
    const Frames ahead = RunShow(show, budget, 3000);
    EXPECT_EQ(ahead.ticks, whole.ticks) << budget;
    EXPECT_TRUE(ahead.images == whole.images) << budget;
    EXPECT_TRUE(ahead.boxes.empty()) << budget;
  }
  for (const unsigned starts : {0u, 2u}) {
    for (const char* budget : {"1", "999999999"}) {
      const Frames few = RunShow(show, budget, 3000, starts);
      EXPECT_EQ(few.ticks, whole.ticks) << budget << " " << starts;
      EXPECT_TRUE(few.images == whole.images) << budget << " " << starts;
    }
  }
}

TEST(DecodingAhead, APictureThatFailsWhileTheShowRunsEndsItInTheErrorBox) {
  ShowData show = MixedShow();
  // Slide 6's picture: a sound PNG header, then rubbish where the pixels were.
  std::vector<std::uint8_t> broken = testing::SolidPng(40, 30, 0x123456);
  for (std::size_t i = 40; i < broken.size(); ++i) broken[i] = static_cast<std::uint8_t>(i * 13);
  show.Slides[6].FileData = broken;

  // Within the budget the box comes before the window...
  const Frames before = RunShow(show, std::nullopt, 3000);
  EXPECT_TRUE(before.ticks.empty());
  ASSERT_EQ(before.boxes.size(), 1u);
  // ...beyond it, when slide 6 is next: slides 0 to 5 are shown first, as
  // they are in the show without the broken picture.
  const Frames during = RunShow(show, "1", 100000);
  const Frames sound = RunShow(MixedShow(), "1", 100000);
  ASSERT_FALSE(during.ticks.empty());
  ASSERT_LT(during.ticks.size(), sound.ticks.size());
  EXPECT_TRUE(std::equal(during.ticks.begin(), during.ticks.end(), sound.ticks.begin()));
  EXPECT_EQ(during.images.back(), sound.images[during.images.size() - 1]);
  ASSERT_EQ(during.boxes.size(), 1u);
  EXPECT_NE(during.boxes[0].find("/6)"), std::string::npos) << during.boxes[0];
}

}  // namespace
}  // namespace slidesaver
