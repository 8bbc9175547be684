// Every transition's frames reach a window through the part of the canvas
// that the canvas reports changed: whatever differs from the frame before
// must lie inside it, or the screen keeps stale pixels.
#include <gtest/gtest.h>

#include <string>

#include "effects/EffectFixture.h"
#include "effects/EffectModule.h"

namespace slidesaver {
namespace {

using testing::EffectBench;

bool Inside(const SurfaceRect& r, int x, int y) {
  return x >= r.Left && y >= r.Top && x < r.Left + r.Width && y < r.Top + r.Height;
}

// The first pixel that differs between before and after outside changed, or "".
std::string ChangeOutside(const Picture& before, const Picture& after, const SurfaceRect& changed) {
  for (int y = 0; y < after.Height; ++y) {
    for (int x = 0; x < after.Width; ++x) {
      if (before.At(x, y) != after.At(x, y) && !Inside(changed, x, y)) {
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    }
  }
  return "";
}

TEST(ChangedParts, EveryFrameOfEveryTransitionChangesOnlyWhatItReports) {
  const int sizes[][2] = {{64, 48}, {33, 17}, {5, 3}};
  for (std::int32_t code = 1; code <= 10; ++code) {
    for (const auto& size : sizes) {
      SCOPED_TRACE("effect " + std::to_string(code) + " at " + std::to_string(size[0]) + "x" + std::to_string(size[1]));
      EffectBench bench(size[0], size[1]);
      bench.canvas.TakeChanges();
      const Picture start = bench.canvas.Image();
      bench.Run(code);
      const auto& frames = bench.platform.Frames();
      for (std::size_t k = 0; k < frames.size(); ++k) {
        const Picture& before = k == 0 ? start : frames[k - 1].image;
        ASSERT_EQ(ChangeOutside(before, frames[k].image, frames[k].changed), "") << "frame " << k;
      }
      // The closing copy, which the next make-visible pushes out.
      const Picture& last = frames.empty() ? start : frames.back().image;
      ASSERT_EQ(ChangeOutside(last, bench.canvas.Image(), bench.canvas.TakeChanges()), "");
    }
  }
}

TEST(ChangedParts, ASlideInPushesOutItsBandNotTheWholeCanvas) {
  EffectBench bench(64, 48);
  bench.Run(5);  // slide from the left
  const auto& frames = bench.platform.Frames();
  ASSERT_GT(frames.size(), 3u);
  const SurfaceRect middle = frames[frames.size() / 2].changed;
  EXPECT_EQ(middle.Left, 0);
  EXPECT_EQ(middle.Top, 0);
  EXPECT_EQ(middle.Height, 48);
  EXPECT_GT(middle.Width, 0);
  EXPECT_LT(middle.Width, 64);
}

}  // namespace
}  // namespace slidesaver
