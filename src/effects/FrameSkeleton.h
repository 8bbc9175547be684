// The frame skeleton that drives every transition: the opening copy of the
// outgoing buffer, the effect's frames paced against the tick count with a
// yield and a stop test in every frame, and the closing copy of the incoming
// buffer. An effect supplies only its parameters and its copies per frame.
#pragma once

#include <concepts>
#include <cstdint>

#include "effects/EffectArithmetic.h"
#include "effects/EffectModule.h"
#include "effects/RandomSequence.h"
#include "platform/Surface.h"

namespace slidesaver {

// The canvas's size in whole pixels: its scale width and height rounded.
struct CanvasExtent {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

CanvasExtent ExtentOf(const Surface& canvas);

// What a frame draws with: the canvas, both buffers and the program's random
// sequence.
struct FrameDrawing {
  Surface& canvas;
  const Surface& outgoing;
  const Surface& incoming;
  RandomSequence& random;
};

template <class C>
concept FrameCounter = requires(C counter) {
  { counter.Running() } -> std::same_as<bool>;
  counter.Value();
  counter.Advance();
};

// An effect: built from the canvas extent (its parameters), it names its frame
// interval, hands out its frame counter and draws the frame of a counter value.
template <class E>
concept FrameEffect = requires(E effect, CanvasExtent extent, FrameDrawing& drawing) {
  { E::FrameInterval } -> std::convertible_to<std::uint32_t>;
  E{extent};
  { effect.Counter() } -> FrameCounter;
  effect.DrawFrame(drawing, effect.Counter().Value());
};

// Calls frame(value) for every value of the effect's counter, in order, until
// the counter ends or frame returns false.
template <FrameEffect E, class Frame>
void ForEachFrame(const E& effect, Frame&& frame) {
  for (auto counter = effect.Counter(); counter.Running(); counter.Advance()) {
    if (!frame(counter.Value())) return;
  }
}

// Waits out a frame that started at t0: yields until more than interval ms
// have passed (modulo 2^32), at least once. False when a stop request was
// seen right after a yield.
bool WaitOutFrame(EffectContext& context, std::uint32_t t0, std::uint32_t interval);

template <FrameEffect E>
void RunTransition(EffectContext& context, Surface& canvas, const Surface& outgoing, const Surface& incoming) {
  const CanvasExtent extent = ExtentOf(canvas);
  canvas.CopyRect(0, 0, extent.Width, extent.Height, outgoing, 0, 0);
  E effect{extent};
  FrameDrawing drawing{canvas, outgoing, incoming, context.random};
  ForEachFrame(effect, [&](auto value) {
    const std::uint32_t t0 = context.platform.GetTickCount();
    effect.DrawFrame(drawing, value);
    context.platform.PresentCanvas(canvas);
    return WaitOutFrame(context, t0, E::FrameInterval);
  });
  canvas.CopyRect(0, 0, extent.Width, extent.Height, incoming, 0, 0);
}

// The frames an uninterrupted run of the effect draws: the same counter, no drawing.
template <FrameEffect E>
std::uint64_t CountFrames(int width, int height) {
  const E effect{CanvasExtent{width < 0 ? 0 : width, height < 0 ? 0 : height}};
  std::uint64_t frames = 0;
  ForEachFrame(effect, [&frames](auto) {
    ++frames;
    return true;
  });
  return frames;
}

}  // namespace slidesaver
