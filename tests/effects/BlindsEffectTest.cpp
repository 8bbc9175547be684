// Code 4: five bands, a strip of the incoming slide sweeping down each.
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
using Frames = std::vector<std::vector<ExpectedCopy>>;

Frames StripFrames(const std::vector<int>& rows, int width, int band, int strip) {
  Frames frames;
  for (const int row : rows) {
    std::vector<ExpectedCopy> copies;
    for (int k = 0; k < 5; ++k) copies.push_back({0, row + k * band, width, strip, true, 0, row + k * band});
    frames.push_back(copies);
  }
  return frames;
}

TEST(BlindsEffect, FramesOn640By480) {
  const std::vector<int> rows = {0,  4,  8,  11, 15, 19, 23, 27, 30, 34, 38, 42, 46,
                                 49, 53, 57, 61, 65, 68, 72, 76, 80, 84, 87, 91, 95};
  EffectBench bench(640, 480);
  bench.Run(4);
  bench.ExpectFrames(StripFrames(rows, 640, 96, 5));
  EXPECT_TRUE(bench.CanvasIsIncoming());
}

// After the last frame every row of the five bands is incoming; one or two
// rows below the fifth band may be left to the closing copy.
TEST(BlindsEffect, TheLastFrameCoversEveryBand) {
  struct Case {
    int height, band;
  };
  for (const Case& c : {Case{480, 96}, Case{600, 120}, Case{768, 154}, Case{110, 22}, Case{112, 22}, Case{105, 21},
                        Case{482, 96}}) {
    EffectBench bench(16, c.height);
    bench.platform.SetKeepFrameImages(false);
    Picture last;
    bench.platform.SetFrameObserver([&](std::uint32_t, const Surface& canvas) { last = canvas.Image(); });
    bench.Run(4);
    for (int y = 0; y < 5 * c.band && y < c.height; ++y) {
      ASSERT_EQ(last.At(7, y) & 0xF0000000u, kIncomingTag) << "height " << c.height << " row " << y;
    }
    EXPECT_TRUE(bench.CanvasIsIncoming());
  }
}

TEST(BlindsEffect, RowsBelowTheBandsMayWaitForTheClosingCopy) {
  // 112 = 5 x 22 + 2: the last strips (1 row, i about 21.9) run one row past
  // their bands, to row 110; row 111 is never copied by a strip.
  EffectBench bench(16, 112);
  bench.Run(4);
  for (const auto& frame : bench.platform.Frames()) ASSERT_EQ(frame.image.At(0, 111) & 0xF0000000u, kOutgoingTag);
  const Picture& last = bench.platform.Frames().back().image;
  EXPECT_EQ(last.At(0, 110) & 0xF0000000u, kIncomingTag);
  EXPECT_TRUE(bench.CanvasIsIncoming());
}

// Small bands: a band of 22 rows steps about 0.1 per frame, strips 1 row high.
TEST(BlindsEffect, SmallBandsTakeSmallSteps) {
  EffectBench bench(8, 110);
  bench.Run(4);
  const auto& frames = bench.platform.Frames();
  ASSERT_EQ(frames.size(), 220u);
  // Frame k has its band-0 strip at row r(k x 0.1): row 0 up to frame 5
  // (0.5 rounds to even), row 1 from frame 6 on.
  auto incoming = [&](std::size_t k, int y) { return (frames[k].image.At(0, y) & 0xF0000000u) == kIncomingTag; };
  EXPECT_TRUE(incoming(0, 0));
  EXPECT_FALSE(incoming(5, 1));
  EXPECT_TRUE(incoming(6, 1));
  EXPECT_FALSE(incoming(6, 2));
  EXPECT_TRUE(incoming(219, 21));
}

// Bands of 1 to 19 rows give a negative step: no frame. A band of 0 runs one
// frame with strips of no height. A band of exactly 20 rows gives a step of
// 0: one frame with the strips at the band tops, then the closing copy.
TEST(BlindsEffect, DegenerateBands) {
  for (const int height : {97, 60, 3}) {
    EffectBench bench(8, height);
    bench.Run(4);
    EXPECT_EQ(bench.platform.Frames().size(), 0u) << height;
    EXPECT_EQ(bench.platform.Yields(), 0u) << height;
    EXPECT_TRUE(bench.CanvasIsIncoming()) << height;
  }
  for (const int height : {0, 1, 2}) {
    EffectBench bench(8, height);
    bench.Run(4);
    ASSERT_EQ(bench.platform.Frames().size(), 1u) << height;
    EXPECT_EQ(bench.platform.Frames()[0].image.Pixels, bench.outgoing.Image().Pixels) << height;
    EXPECT_TRUE(bench.CanvasIsIncoming()) << height;
  }
  for (const int height : {98, 100, 102}) {
    EffectBench bench(8, height);
    bench.Run(4);
    SCOPED_TRACE(height);
    bench.ExpectFrames(StripFrames({0}, 8, 20, 1));
    EXPECT_EQ(bench.platform.GetTickCount(), 41u);
    EXPECT_TRUE(bench.CanvasIsIncoming());
  }
}

}  // namespace
}  // namespace slidesaver
