#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "EffectFixture.h"
#include "effects/EffectModule.h"

namespace slidesaver {
namespace {

using testing::EffectBench;

TEST(EffectRegistry, ListsTheTenCodesWithNamesAndIntervals) {
  struct Row {
    std::int32_t code;
    const char* name;
    const char* procedure;
    std::uint32_t interval;
  };
  const Row rows[] = {
      {1, "split-left-right", "EffectSplitLeftRight", 50},
      {2, "split-up-down", "EffectSplitUpDown", 50},
      {3, "random-tiles", "EffectRandomTiles", 40},
      {4, "blinds", "EffectHorizontalBlinds", 40},
      {5, "slide-from-left", "EffectSlideFromLeft", 50},
      {6, "slide-from-right", "EffectSlideFromRight", 50},
      {7, "slide-from-top", "EffectSlideFromTop", 50},
      {8, "slide-from-bottom", "EffectSlideFromBottom", 50},
      {9, "spiral-tiles", "EffectSpiralTiles", 40},
      {10, "reveal-from-center", "EffectRevealFromCenter", 50},
  };
  ASSERT_EQ(Effects().size(), std::size(rows));
  std::set<TransitionEffect> procedures;
  for (std::size_t k = 0; k < std::size(rows); ++k) {
    const EffectInfo& effect = Effects()[k];
    EXPECT_EQ(effect.code, rows[k].code);
    EXPECT_STREQ(effect.name, rows[k].name);
    EXPECT_STREQ(effect.procedure, rows[k].procedure);
    EXPECT_EQ(effect.frameInterval, rows[k].interval);
    EXPECT_EQ(FindEffect(rows[k].code), &effect);
    procedures.insert(effect.run);
  }
  EXPECT_EQ(procedures.size(), std::size(rows));
  EXPECT_EQ(FindEffect(1)->run, &EffectSplitLeftRight);
  EXPECT_EQ(FindEffect(10)->run, &EffectRevealFromCenter);
}

TEST(EffectRegistry, CodesWithoutATransition) {
  for (std::int32_t code : {0, 11, -1, 255, INT32_MIN}) {
    EXPECT_EQ(FindEffect(code), nullptr) << code;
    EXPECT_EQ(TransitionTicks(code, 640, 480), 0u) << code;
    EXPECT_EQ(TransitionFrames(code, 640, 480), 0u) << code;
  }
}

// Frame counts of uninterrupted runs, from the worked figures and the edge sizes.
struct FrameCountCase {
  std::int32_t code;
  int width, height;
  std::uint64_t frames;
};

const FrameCountCase kFrameCounts[] = {
    // 640 x 480, every code.
    {1, 640, 480, 21}, {2, 640, 480, 21}, {3, 640, 480, 25}, {4, 640, 480, 26}, {5, 640, 480, 20},
    {6, 640, 480, 20}, {7, 640, 480, 20}, {8, 640, 480, 20}, {9, 640, 480, 25}, {10, 640, 480, 20},
    // Float sums that pass or stay below the end.
    {5, 768, 480, 21}, {6, 768, 480, 21}, {1, 333, 480, 20},
    {7, 640, 21, 20}, {7, 640, 1080, 20}, {7, 640, 768, 20},
    // Blinds: bands of 120, 154, 22, 21 pixels.
    {4, 640, 600, 25}, {4, 640, 768, 23},
    {4, 640, 108, 220}, {4, 640, 112, 220}, {4, 640, 103, 421}, {4, 640, 107, 421},
    // Bands of 1 to 19 pixels run no frame; a band of 0 runs one.
    {4, 640, 97, 0}, {4, 640, 50, 0}, {4, 640, 3, 0}, {4, 640, 2, 1}, {4, 640, 0, 1},
    // A band of exactly 20 pixels: the step is 0, one frame.
    {4, 640, 98, 1}, {4, 640, 100, 1}, {4, 640, 102, 1},
    // Canvases narrower or lower than 2 pixels: a step of 0, one frame.
    {1, 1, 480, 1}, {1, 0, 480, 1}, {2, 640, 1, 1}, {2, 640, 0, 1},
    {5, 1, 480, 1}, {6, 1, 480, 1}, {8, 640, 1, 1},
    // The counter of code 7 on one row passes its end after one frame; with
    // no rows its end is below 0.
    {7, 640, 1, 1}, {7, 640, 0, 0},
    // No columns (codes 5, 6) or rows (code 8): end -1 and a negative step,
    // so the counter runs down past -1 like any negative loop.
    {5, 0, 480, 20}, {6, 0, 480, 20}, {8, 640, 0, 20},
    // Integer counters do not depend on the size.
    {3, 1, 1, 25}, {9, 0, 0, 25}, {10, 10, 10, 20}, {10, 1, 1, 20},
};

TEST(TransitionTicks, FramesTimesIntervalPlusOne) {
  for (const FrameCountCase& c : kFrameCounts) {
    const std::uint64_t interval = FindEffect(c.code)->frameInterval;
    EXPECT_EQ(TransitionFrames(c.code, c.width, c.height), c.frames)
        << "code " << c.code << " on " << c.width << "x" << c.height;
    EXPECT_EQ(TransitionTicks(c.code, c.width, c.height), c.frames * (interval + 1))
        << "code " << c.code << " on " << c.width << "x" << c.height;
  }
}

// The ticks a real run takes on the headless clock agree with the count, and
// every run draws as many frames as counted and ends on the incoming slide.
TEST(TransitionTicks, AgreeWithARealRun) {
  for (const FrameCountCase& c : kFrameCounts) {
    EffectBench bench(c.width, c.height);
    bench.platform.SetKeepFrameImages(false);
    bench.platform.SetTickCount(1000);
    bench.Run(c.code);
    const std::string what = "code " + std::to_string(c.code) + " on " + std::to_string(c.width) + "x" +
                             std::to_string(c.height);
    EXPECT_EQ(bench.platform.GetTickCount() - 1000u, TransitionTicks(c.code, c.width, c.height)) << what;
    EXPECT_EQ(bench.platform.FrameCount(), c.frames) << what;
    EXPECT_TRUE(bench.CanvasIsIncoming()) << what;
  }
}

}  // namespace
}  // namespace slidesaver
