/*
 * Binds each transition code to a drawing function and a frame count, both instantiated from the
 * same effect class. The ten functions differ only in the class they hand to RunTransition, and a
 * constant table joins them to their codes, names and intervals. Frame and tick totals look the
 * code up in that table and run the effect's counter without drawing, so they follow a change to a
 * class's counter or interval.
 */
#include "effects/EffectModule.h"

#include <array>

#include "effects/BlindsEffect.h"
#include "effects/FrameSkeleton.h"
#include "effects/RandomTilesEffect.h"
#include "effects/RevealEffect.h"
#include "effects/SlideInEffects.h"
#include "effects/SplitEffects.h"
#include "effects/SpiralTilesEffect.h"

namespace slidesaver {

void EffectSplitLeftRight(EffectContext& context, Surface& canvas, const Surface& outgoing, const Surface& incoming) {
  RunTransition<SplitLeftRight>(context, canvas, outgoing, incoming);
}
void EffectSplitUpDown(EffectContext& context, Surface& canvas, const Surface& outgoing, const Surface& incoming) {
  RunTransition<SplitUpDown>(context, canvas, outgoing, incoming);
}
// Each frame advances context.random, so a later run carries on from where this one left the
// sequence, even when a stop cut it short.
void EffectRandomTiles(EffectContext& context, Surface& canvas, const Surface& outgoing, const Surface& incoming) {
  RunTransition<RandomTiles>(context, canvas, outgoing, incoming);
}
void EffectHorizontalBlinds(EffectContext& context, Surface& canvas, const Surface& outgoing,
                            const Surface& incoming) {
  RunTransition<HorizontalBlinds>(context, canvas, outgoing, incoming);
}
void EffectSlideFromLeft(EffectContext& context, Surface& canvas, const Surface& outgoing, const Surface& incoming) {
  RunTransition<SlideFromLeft>(context, canvas, outgoing, incoming);
}
void EffectSlideFromRight(EffectContext& context, Surface& canvas, const Surface& outgoing, const Surface& incoming) {
  RunTransition<SlideFromRight>(context, canvas, outgoing, incoming);
}
void EffectSlideFromTop(EffectContext& context, Surface& canvas, const Surface& outgoing, const Surface& incoming) {
  RunTransition<SlideFromTop>(context, canvas, outgoing, incoming);
}
void EffectSlideFromBottom(EffectContext& context, Surface& canvas, const Surface& outgoing,
                           const Surface& incoming) {
  RunTransition<SlideFromBottom>(context, canvas, outgoing, incoming);
}
void EffectSpiralTiles(EffectContext& context, Surface& canvas, const Surface& outgoing, const Surface& incoming) {
  RunTransition<SpiralTiles>(context, canvas, outgoing, incoming);
}
void EffectRevealFromCenter(EffectContext& context, Surface& canvas, const Surface& outgoing,
                            const Surface& incoming) {
  RunTransition<RevealFromCenter>(context, canvas, outgoing, incoming);
}

namespace {

// The interval and the frame count come from E while run is passed in, so both must belong to the
// same effect for the tick totals to match what is drawn.
template <FrameEffect E>
constexpr EffectInfo Entry(std::int32_t code, const char* name, const char* procedure, TransitionEffect run) {
  return EffectInfo{code, name, procedure, E::FrameInterval, run, &CountFrames<E>};
}

// Static storage keeps the span from Effects and the pointers from FindEffect valid for the whole
// program.
constexpr std::array kEffects{
    Entry<SplitLeftRight>(1, "split-left-right", "EffectSplitLeftRight", &EffectSplitLeftRight),
    Entry<SplitUpDown>(2, "split-up-down", "EffectSplitUpDown", &EffectSplitUpDown),
    Entry<RandomTiles>(3, "random-tiles", "EffectRandomTiles", &EffectRandomTiles),
    Entry<HorizontalBlinds>(4, "blinds", "EffectHorizontalBlinds", &EffectHorizontalBlinds),
    Entry<SlideFromLeft>(5, "slide-from-left", "EffectSlideFromLeft", &EffectSlideFromLeft),
    Entry<SlideFromRight>(6, "slide-from-right", "EffectSlideFromRight", &EffectSlideFromRight),
    Entry<SlideFromTop>(7, "slide-from-top", "EffectSlideFromTop", &EffectSlideFromTop),
    Entry<SlideFromBottom>(8, "slide-from-bottom", "EffectSlideFromBottom", &EffectSlideFromBottom),
    Entry<SpiralTiles>(9, "spiral-tiles", "EffectSpiralTiles", &EffectSpiralTiles),
    Entry<RevealFromCenter>(10, "reveal-from-center", "EffectRevealFromCenter", &EffectRevealFromCenter),
};

}  // namespace

std::span<const EffectInfo> Effects() { return kEffects; }

const EffectInfo* FindEffect(std::int32_t code) {
  // Matches the code field, not the position: code 1 sits at index 0.
  for (const EffectInfo& effect : Effects()) {
    if (effect.code == code) return &effect;
  }
  return nullptr;
}

// Walks the counter on every call: the split and slide counts hang on float sums over the canvas
// size, while the tile effects give 25 and the reveal 20 on any canvas.
std::uint64_t TransitionFrames(std::int32_t code, int width, int height) {
  const EffectInfo* effect = FindEffect(code);
  return effect == nullptr ? 0 : effect->countFrames(width, height);
}

// Random tiles, for example, take 25 * (40 + 1) = 1025 ticks. The interval is widened to 64 bits
// before the 1 is added, so that sum cannot wrap.
std::uint64_t TransitionTicks(std::int32_t code, int width, int height) {
  const EffectInfo* effect = FindEffect(code);
  if (effect == nullptr) return 0;
  // Every frame yields until more than the interval has passed: interval + 1
  // yields, one tick each on the headless clock.
  return effect->countFrames(width, height) * (std::uint64_t{effect->frameInterval} + 1);
}

}  // namespace slidesaver
