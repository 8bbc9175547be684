// Code 10: a centred rectangle of the incoming slide grows to the edges.
#include <gtest/gtest.h>

#include <vector>

#include "EffectFixture.h"

namespace slidesaver {
namespace {

using testing::EffectBench;
using testing::ExpectedCopy;
using testing::kIncomingTag;
using testing::kOutgoingTag;
using Frames = std::vector<std::vector<ExpectedCopy>>;

Frames CornerFrames(int cx, int cy, const std::vector<int>& xs, const std::vector<int>& ys) {
  Frames frames;
  for (std::size_t k = 0; k < xs.size(); ++k) {
    frames.push_back({{xs[k], ys[k], 2 * (cx - xs[k]), 2 * (cy - ys[k]), true, xs[k], ys[k]}});
  }
  return frames;
}

TEST(RevealFromCenter, FramesOn640By480) {
  std::vector<int> xs, ys;
  for (int k = 0; k < 20; ++k) {
    xs.push_back(320 - 32 * k);
    ys.push_back(240 - 24 * k);
  }
  EffectBench bench(640, 480);
  bench.Run(10);
  bench.ExpectFrames(CornerFrames(320, 240, xs, ys));
  // Frame 0 copies nothing; frame 10 is the whole incoming slide.
  EXPECT_EQ(bench.platform.Frames()[0].image.Pixels, bench.outgoing.Image().Pixels);
  EXPECT_EQ(bench.platform.Frames()[10].image.Pixels, bench.incoming.Image().Pixels);
}

// Steps of 51.2 and 38.4 are taken from the rounded corner, so the rounding
// accumulates.
TEST(RevealFromCenter, RoundingAccumulatesOn1024By768) {
  const std::vector<int> xs = {512, 461, 410, 359, 308, 257, 206, 155, 104, 53, 2, -49};
  const std::vector<int> ys = {384, 346, 308, 270, 232, 194, 156, 118, 80, 42, 4, -34};
  EffectBench bench(1024, 768);
  bench.Run(10);
  ASSERT_EQ(bench.platform.Frames().size(), 20u);
  Frames expected = CornerFrames(512, 384, xs, ys);
  while (expected.size() < 20) expected.push_back({{-100, -100, 1300, 1000, true, -100, -100}});
  bench.ExpectFrames(expected);
  // Frame 10 leaves 2 columns at either side and 4 rows at top and bottom.
  const Picture& tenth = bench.platform.Frames()[10].image;
  EXPECT_EQ(tenth.At(1, 400) & 0xF0000000u, kOutgoingTag);
  EXPECT_EQ(tenth.At(2, 400) & 0xF0000000u, kIncomingTag);
  EXPECT_EQ(tenth.At(1021, 400) & 0xF0000000u, kIncomingTag);
  EXPECT_EQ(tenth.At(1022, 400) & 0xF0000000u, kOutgoingTag);
  EXPECT_EQ(tenth.At(500, 3) & 0xF0000000u, kOutgoingTag);
  EXPECT_EQ(tenth.At(500, 4) & 0xF0000000u, kIncomingTag);
  EXPECT_EQ(tenth.At(500, 764) & 0xF0000000u, kOutgoingTag);
  EXPECT_EQ(bench.platform.Frames()[11].image.Pixels, bench.incoming.Image().Pixels);
}

// The incoming columns of the centre row in each frame: the corner's x to
// its mirror, 2 x CX - x - 1.
std::vector<std::pair<int, int>> IncomingSpans(const EffectBench& bench, int row) {
  std::vector<std::pair<int, int>> spans;
  for (const auto& frame : bench.platform.Frames()) {
    int first = -1, last = -1;
    for (int x = 0; x < frame.image.Width; ++x) {
      if ((frame.image.At(x, row) & 0xF0000000u) == kIncomingTag) {
        if (first < 0) first = x;
        last = x;
      }
    }
    spans.push_back({first, last});
  }
  return spans;
}

TEST(RevealFromCenter, OddWidthsAndHalfSteps) {
  struct Case {
    int width, height;
    std::vector<std::pair<int, int>> spans;  // the first frames' spans in row height / 2
  };
  const Case cases[] = {
      // 641: CX = 320; the last column waits until the corner is below 0 (frame 11).
      {641, 10, {{-1, -1}, {288, 351}, {256, 383}}},
      // 643: CX = 322.
      {643, 10, {{-1, -1}, {290, 353}, {258, 385}}},
      // SX = 1.5: x runs 15, 14, 12, 10, 8.
      {30, 40, {{-1, -1}, {14, 15}, {12, 17}, {10, 19}, {8, 21}}},
      // SX = 0.5: x stays at 4 from frame 1 on.
      {10, 10, {{-1, -1}, {4, 5}, {4, 5}, {4, 5}, {4, 5}}},
  };
  for (const Case& c : cases) {
    EffectBench bench(c.width, c.height);
    bench.Run(10);
    const auto spans = IncomingSpans(bench, c.height / 2);
    ASSERT_EQ(spans.size(), 20u);
    for (std::size_t k = 0; k < c.spans.size(); ++k) EXPECT_EQ(spans[k], c.spans[k]) << c.width << " frame " << k;
    EXPECT_TRUE(bench.CanvasIsIncoming()) << c.width;
  }
  {
    EffectBench bench(641, 10);
    bench.Run(10);
    const auto spans = IncomingSpans(bench, 5);
    EXPECT_EQ(spans[10], std::make_pair(0, 639));
    EXPECT_EQ(spans[11], std::make_pair(0, 640));
  }
  {
    EffectBench bench(10, 10);
    bench.Run(10);
    EXPECT_EQ(IncomingSpans(bench, 5).back(), std::make_pair(4, 5));
  }
}

}  // namespace
}  // namespace slidesaver
