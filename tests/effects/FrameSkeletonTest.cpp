// The contract every transition keeps: paced frames, the stop test after each
// yield, and the closing copy.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "EffectFixture.h"
#include "effects/EffectModule.h"

namespace slidesaver {
namespace {

using testing::EffectBench;
using testing::FirstDifference;
using testing::ReferenceCanvas;

std::string Name(std::int32_t code) { return std::string(FindEffect(code)->procedure); }

// Each frame is made visible P + 1 ticks after the one before, also while the
// 32-bit clock wraps, and the transition ends one frame length after its last.
TEST(FrameSkeleton, FramesArePacedIntervalPlusOneTicksApart) {
  for (const std::uint32_t start : {0u, 0xFFFFFFF0u, 0xFFFFFF00u}) {
    for (const EffectInfo& effect : Effects()) {
      EffectBench bench(640, 480);
      bench.platform.SetKeepFrameImages(false);
      bench.platform.SetTickCount(start);
      bench.Run(effect.code);
      const auto& frames = bench.platform.Frames();
      ASSERT_EQ(frames.size(), TransitionFrames(effect.code, 640, 480)) << Name(effect.code);
      for (std::size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(frames[k].tick, static_cast<std::uint32_t>(start + k * (effect.frameInterval + 1)))
            << Name(effect.code) << " frame " << k << " from " << start;
        EXPECT_EQ(frames[k].left, 192);
        EXPECT_EQ(frames[k].top, 144);
      }
      EXPECT_EQ(bench.platform.GetTickCount(),
                static_cast<std::uint32_t>(start + frames.size() * (effect.frameInterval + 1)));
      EXPECT_EQ(bench.platform.Yields(), frames.size() * (effect.frameInterval + 1));
      EXPECT_TRUE(bench.CanvasIsIncoming()) << Name(effect.code);
    }
  }
}

// A stop request that arrives during frame k is noticed in that frame's wait:
// no further frame, and the canvas ends as the incoming buffer.
TEST(FrameSkeleton, AStopRequestEndsTheFramesAndTheCanvasIsTheIncomingSlide) {
  for (const EffectInfo& effect : Effects()) {
    const std::uint32_t frames = static_cast<std::uint32_t>(TransitionFrames(effect.code, 640, 480));
    const std::uint32_t length = effect.frameInterval + 1;
    for (const std::uint32_t k : {0u, 1u, 7u, frames - 1}) {
      for (const std::uint32_t into : {0u, 1u, effect.frameInterval}) {
        EffectBench bench(640, 480);
        bench.platform.SetKeepFrameImages(false);
        bench.platform.SetTickCount(0xFFFFFFE0u);
        // Script ticks count from the first yield; it delivers an event at the
        // first yield whose clock has reached the tick.
        bench.platform.StopAt(0xFFFFFFE0u + k * length + into);
        bench.Run(effect.code);
        const std::string what = Name(effect.code) + " stopped in frame " + std::to_string(k) + " at +" +
                                 std::to_string(into);
        EXPECT_EQ(bench.platform.FrameCount(), k + 1) << what;
        EXPECT_EQ(bench.platform.GetTickCount(), static_cast<std::uint32_t>(0xFFFFFFE0u + k * length + into + 1))
            << what;
        EXPECT_TRUE(bench.CanvasIsIncoming()) << what;
      }
    }
  }
}

// Already stopped at the call: the opening copy and the first frame are drawn
// and made visible, one yield, the closing copy, and the call returns.
TEST(FrameSkeleton, AlreadyStoppedDrawsOneFrameAndYieldsOnce) {
  for (const EffectInfo& effect : Effects()) {
    EffectBench reference(640, 480);
    reference.platform.StopAt(0);  // stops in the first wait
    reference.Run(effect.code);
    ASSERT_EQ(reference.platform.Frames().size(), 1u);

    EffectBench bench(640, 480);
    bench.endFlag = -1;
    bench.platform.SetTickCount(77);
    bench.Run(effect.code);
    EXPECT_EQ(bench.platform.Yields(), 1u) << Name(effect.code);
    EXPECT_EQ(bench.platform.GetTickCount(), 78u) << Name(effect.code);
    ASSERT_EQ(bench.platform.Frames().size(), 1u) << Name(effect.code);
    EXPECT_EQ(bench.platform.Frames()[0].tick, 77u);
    EXPECT_EQ(FirstDifference(bench.platform.Frames()[0].image, reference.platform.Frames()[0].image), "")
        << Name(effect.code);
    EXPECT_TRUE(bench.CanvasIsIncoming()) << Name(effect.code);
    EXPECT_EQ(bench.endFlag, -1);  // read, never written
  }
}

// The opening copy shows with the first frame: the spiral's first frame is
// the outgoing slide with the top-left tile of the incoming one.
TEST(FrameSkeleton, TheOpeningCopyIsSeenWithTheFirstFrame) {
  EffectBench bench(640, 480);
  bench.canvas.SetBackColor(0x00FF00);
  bench.canvas.Clear();
  bench.endFlag = -1;
  bench.Run(9);
  ReferenceCanvas expected(640, 480);
  expected.Whole(false);
  expected.Copy({0, 0, 129, 97, true, 0, 0});
  EXPECT_EQ(FirstDifference(bench.platform.Frames()[0].image, expected.Image()), "");
}

// A frame whose drawing outlasts its interval still yields once and tests the
// stop flag once before the next frame.
TEST(FrameSkeleton, ASlowFrameStillYieldsOnce) {
  for (const EffectInfo& effect : Effects()) {
    EffectBench bench(640, 480);
    bench.platform.SetKeepFrameImages(false);
    std::uint64_t yieldsAtFrame = 0;
    bool everyFrameYieldedOnce = true;
    bench.platform.SetFrameObserver([&](std::uint32_t tick, const Surface&) {
      if (bench.platform.FrameCount() > 1 && bench.platform.Yields() != yieldsAtFrame + 1) {
        everyFrameYieldedOnce = false;
      }
      yieldsAtFrame = bench.platform.Yields();
      bench.platform.SetTickCount(tick + 1000);  // the drawing took a second
    });
    bench.Run(effect.code);
    EXPECT_EQ(bench.platform.FrameCount(), TransitionFrames(effect.code, 640, 480)) << Name(effect.code);
    EXPECT_EQ(bench.platform.Yields(), bench.platform.FrameCount()) << Name(effect.code);
    EXPECT_TRUE(everyFrameYieldedOnce) << Name(effect.code);

    // And a stop raised while drawing is seen right after that one yield.
    EffectBench stopped(640, 480);
    stopped.platform.SetFrameObserver([&](std::uint32_t tick, const Surface&) {
      stopped.platform.SetTickCount(tick + 1000);
      if (stopped.platform.FrameCount() == 3) stopped.endFlag = -1;
    });
    stopped.Run(effect.code);
    EXPECT_EQ(stopped.platform.FrameCount(), 3u) << Name(effect.code);
    EXPECT_EQ(stopped.platform.Yields(), 3u) << Name(effect.code);
    EXPECT_TRUE(stopped.CanvasIsIncoming()) << Name(effect.code);
  }
}

// The transition draws on the canvas only and reads the buffers.
TEST(FrameSkeleton, BuffersAreLeftAsTheyWere) {
  for (const EffectInfo& effect : Effects()) {
    EffectBench bench(643, 483);
    bench.platform.SetKeepFrameImages(false);
    const Picture outgoing = bench.outgoing.Image();
    const Picture incoming = bench.incoming.Image();
    bench.Run(effect.code);
    EXPECT_EQ(bench.outgoing.Image().Pixels, outgoing.Pixels) << Name(effect.code);
    EXPECT_EQ(bench.incoming.Image().Pixels, incoming.Pixels) << Name(effect.code);
  }
}

}  // namespace
}  // namespace slidesaver
