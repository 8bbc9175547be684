// Codes 5 to 8: the incoming slide slides in from an edge.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectFixture.h"

namespace slidesaver {
namespace {

using testing::EffectBench;
using testing::ExpectedCopy;
using testing::kIncomingTag;
using testing::kOutgoingTag;
using testing::Tagged;
using Frames = std::vector<std::vector<ExpectedCopy>>;

// Band widths of codes 5 and 6, and heights of code 8, on 640 x 480.
const std::vector<int> kWidths640 = {0,   32,  64,  96,  128, 160, 192, 224, 256, 288,
                                     320, 351, 383, 415, 447, 479, 511, 543, 575, 607};
const std::vector<int> kHeights480 = {0,   24,  48,  72,  96,  120, 144, 168, 192, 216,
                                      239, 263, 287, 311, 335, 359, 383, 407, 431, 455};

TEST(SlideInEffects, FramesOn640By480) {
  Frames left, right, top, bottom;
  for (std::size_t k = 0; k < 20; ++k) {
    const int width = kWidths640[k];
    // Frame 10 has i = 319.5 exactly: width and source x both round to 320.
    const int sourceX = k == 10 ? 320 : 639 - width;
    left.push_back({{0, 0, width, 480, true, sourceX, 0}});
    right.push_back({{640 - width, 0, width, 480, true, 0, 0}});
    const int height = 24 * static_cast<int>(k);
    top.push_back({{0, 0, 640, height, true, 0, 479 - height}});
    bottom.push_back({{0, 479 - kHeights480[k], 640, kHeights480[k], true, 0, 0}});
  }
  const Frames* expected[] = {&left, &right, &top, &bottom};
  for (int code = 5; code <= 8; ++code) {
    EffectBench bench(640, 480);
    bench.Run(code);
    SCOPED_TRACE(code);
    bench.ExpectFrames(*expected[code - 5]);
    EXPECT_TRUE(bench.CanvasIsIncoming());
  }
}

TEST(SlideInEffects, WhatTheLastFrameLeavesForTheClosingCopy) {
  struct Case {
    int code;
    int x, y;  // a pixel still outgoing in the last frame
    int coveredX, coveredY;  // and its incoming neighbour
  };
  const Case cases[] = {
      {5, 607, 100, 606, 100},  // the right 33 columns
      {6, 32, 100, 33, 100},    // the left 33 columns
      {7, 100, 456, 100, 455},  // the bottom 24 rows
      {8, 100, 23, 100, 24},    // the top 24 rows ...
      {8, 100, 479, 100, 478},  // ... and the bottom row
  };
  for (const Case& c : cases) {
    EffectBench bench(640, 480);
    bench.Run(c.code);
    const Picture& last = bench.platform.Frames().back().image;
    EXPECT_EQ(last.At(c.x, c.y) & 0xF0000000u, kOutgoingTag) << c.code << " at " << c.x << "," << c.y;
    EXPECT_EQ(last.At(c.coveredX, c.coveredY) & 0xF0000000u, kIncomingTag) << c.code;
  }
}

// Code 8's band never reaches the bottom row.
TEST(SlideInEffects, FromBottomNeverCoversTheLastRow) {
  EffectBench bench(640, 480);
  bench.Run(8);
  for (const auto& frame : bench.platform.Frames()) ASSERT_EQ(frame.image.At(3, 479), Tagged(kOutgoingTag, 3, 479));
}

// On 768 pixels the 21st sum stays below the end: a 21st frame with i = 766.99988.
TEST(SlideInEffects, A768WideCanvasGetsATwentyFirstFrame) {
  {
    EffectBench bench(768, 40);
    bench.Run(5);
    ASSERT_EQ(bench.platform.Frames().size(), 21u);
    const Picture& last = bench.platform.Frames().back().image;
    EXPECT_EQ(last.At(0, 0), Tagged(kIncomingTag, 0, 0));      // source x 0
    EXPECT_EQ(last.At(766, 0), Tagged(kIncomingTag, 766, 0));  // width 767
    EXPECT_EQ(last.At(767, 0), Tagged(kOutgoingTag, 767, 0));
  }
  {
    EffectBench bench(768, 40);
    bench.Run(6);
    ASSERT_EQ(bench.platform.Frames().size(), 21u);
    const Picture& last = bench.platform.Frames().back().image;
    EXPECT_EQ(last.At(0, 0), Tagged(kOutgoingTag, 0, 0));  // destination x 1
    EXPECT_EQ(last.At(1, 0), Tagged(kIncomingTag, 0, 0));
    EXPECT_EQ(last.At(767, 0), Tagged(kIncomingTag, 766, 0));
  }
}

// Narrower (codes 5, 6) or lower (code 8) than 2 pixels: the step is 0; one
// frame whose band is empty, then the closing copy.
TEST(SlideInEffects, DegenerateCanvasRunsOneFrame) {
  struct Case {
    int code, width, height;
  };
  for (const Case& c : {Case{5, 1, 30}, Case{6, 1, 30}, Case{8, 30, 1}, Case{7, 30, 1}}) {
    EffectBench bench(c.width, c.height);
    bench.Run(c.code);
    ASSERT_EQ(bench.platform.Frames().size(), 1u) << c.code;
    EXPECT_EQ(bench.platform.Frames()[0].image.Pixels, bench.outgoing.Image().Pixels) << c.code;
    EXPECT_TRUE(bench.CanvasIsIncoming());
  }
}

}  // namespace
}  // namespace slidesaver
