// Codes 1 and 2: the outgoing halves part at the centre line.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectFixture.h"

namespace slidesaver {
namespace {

using testing::EffectBench;
using testing::ExpectedCopy;
using Frames = std::vector<std::vector<ExpectedCopy>>;

int R(double v) { return static_cast<int>(std::nearbyint(v)); }  // the default mode rounds halves to even

// The three copies of a split frame with the halves moved by i.
Frames SplitFrames(bool upDown, int w, int h, int half, const std::vector<float>& values) {
  Frames frames;
  for (const float i : values) {
    const int rest = R(half - static_cast<double>(i));
    const int far = R(half + static_cast<double>(i));
    const int gap = R(2.0 * i);
    if (!upDown) {
      frames.push_back({{0, 0, rest, h, false, R(i), 0}, {far, 0, rest, h, false, half, 0}, {rest, 0, gap, h, true, rest, 0}});
    } else {
      frames.push_back({{0, 0, w, rest, false, 0, R(i)}, {0, far, w, rest, false, 0, half}, {0, rest, w, gap, true, 0, rest}});
    }
  }
  return frames;
}

std::vector<float> Multiples(float step, int count) {
  std::vector<float> values;
  for (int k = 0; k < count; ++k) values.push_back(step * static_cast<float>(k));
  return values;
}

TEST(SplitEffects, FramesOn640By480) {
  {
    EffectBench bench(640, 480);
    bench.Run(1);
    bench.ExpectFrames(SplitFrames(false, 640, 480, 320, Multiples(16, 21)));
    // The last frame is the incoming slide across the whole width.
    EXPECT_EQ(bench.platform.Frames().back().image.Pixels, bench.incoming.Image().Pixels);
  }
  {
    EffectBench bench(640, 480);
    bench.Run(2);
    bench.ExpectFrames(SplitFrames(true, 640, 480, 240, Multiples(12, 21)));
    EXPECT_EQ(bench.platform.Frames().back().image.Pixels, bench.incoming.Image().Pixels);
  }
}

TEST(SplitEffects, TheFirstFrameShowsTheOutgoingSlideUnchanged) {
  for (const int code : {1, 2}) {
    EffectBench bench(333, 211);
    bench.Run(code);
    EXPECT_EQ(bench.platform.Frames().front().image.Pixels, bench.outgoing.Image().Pixels) << code;
  }
}

// The float counter's sums as the loop takes them.
std::vector<float> Sums(float end, float step) {
  std::vector<float> values;
  for (float i = 0.0f; i <= end; i = i + step) values.push_back(i);
  return values;
}

TEST(SplitEffects, OddWidthsAndDriftingSums) {
  struct Case {
    int code, width, height, half;
    std::size_t frames;
  };
  const Case cases[] = {
      {1, 333, 200, 166, 20},  // s = 8.3 drifts: the 21st sum passes 166
      {1, 641, 100, 320, 21},  // half rounds down to even: the last column stays outgoing
      {1, 643, 100, 322, 20},  // half rounds up: copy B reaches past the edge
      {2, 200, 333, 166, 20},
      {2, 100, 641, 320, 21},
  };
  for (const Case& c : cases) {
    EffectBench bench(c.width, c.height);
    bench.Run(c.code);
    const std::vector<float> values = Sums(static_cast<float>(c.half), static_cast<float>(c.half / 20.0));
    ASSERT_EQ(values.size(), c.frames) << c.code << " on " << c.width << "x" << c.height;
    bench.ExpectFrames(SplitFrames(c.code == 2, c.width, c.height, c.half, values));
    EXPECT_TRUE(bench.CanvasIsIncoming());
  }
}

TEST(SplitEffects, LastFrameOn333LeavesEightPixelStrips) {
  EffectBench bench(333, 50);
  bench.Run(1);
  const Picture& last = bench.platform.Frames().back().image;
  ASSERT_EQ(bench.platform.Frames().size(), 20u);
  // i is about 157.7: the left half shows from column 158, the right half from 324.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(last.At(x, 10), testing::Tagged(testing::kOutgoingTag, 158 + x, 10));
  EXPECT_EQ(last.At(8, 10), testing::Tagged(testing::kIncomingTag, 8, 10));
  for (int x = 324; x < 332; ++x) EXPECT_EQ(last.At(x, 10), testing::Tagged(testing::kOutgoingTag, 166 + x - 324, 10));
}

TEST(SplitEffects, The641WideLastColumnKeepsTheOutgoingSlide) {
  EffectBench bench(641, 20);
  bench.Run(1);
  for (const auto& frame : bench.platform.Frames()) {
    ASSERT_EQ(frame.image.At(640, 5), testing::Tagged(testing::kOutgoingTag, 640, 5));
  }
  EXPECT_TRUE(bench.CanvasIsIncoming());
}

// Narrower or lower than 2 pixels: half and the step are 0; one frame that
// draws nothing, then the closing copy.
TEST(SplitEffects, DegenerateCanvasRunsOneFrame) {
  struct Case {
    int code, width, height;
  };
  for (const Case& c : {Case{1, 1, 30}, Case{1, 0, 30}, Case{2, 30, 1}, Case{2, 30, 0}}) {
    EffectBench bench(c.width, c.height);
    bench.Run(c.code);
    ASSERT_EQ(bench.platform.Frames().size(), 1u);
    EXPECT_EQ(bench.platform.Frames()[0].image.Pixels, bench.outgoing.Image().Pixels);
    EXPECT_EQ(bench.platform.GetTickCount(), 51u);
    EXPECT_TRUE(bench.CanvasIsIncoming());
  }
}

}  // namespace
}  // namespace slidesaver
