// The transitions between slides: one signature, one registry by code.
#pragma once

#include <cstdint>
#include <span>

#include "effects/RandomSequence.h"
#include "platform/Platform.h"
#include "platform/Surface.h"

namespace slidesaver {

// EndFlag once a stop has been requested (it is 0 while the show runs); the
// show loop and every transition compare it with this value.
inline constexpr std::int16_t kStop = -1;

// What a transition needs besides its surfaces: the platform (clock, yield,
// make-visible), the stop flag it tests after every yield, and the random
// sequence of the random tiles.
struct EffectContext {
  Platform& platform;
  const std::int16_t& EndFlag;
  RandomSequence& random;
};

// Every transition: the canvas, the outgoing buffer, the incoming buffer.
// Afterwards the canvas's image equals the incoming buffer, also when a stop
// request cut the frames short.
using TransitionEffect = void (*)(EffectContext& context, Surface& canvas, const Surface& outgoing,
                                  const Surface& incoming);

struct EffectInfo {
  std::int32_t code;           // EffectNo, 1 to 10
  const char* name;            // the authoring name, e.g. "slide-from-left"
  const char* procedure;       // e.g. "EffectSlideFromLeft"
  std::uint32_t frameInterval; // ms, the minimum time of one frame
  TransitionEffect run;
  // The frames an uninterrupted run draws on a width x height canvas.
  std::uint64_t (*countFrames)(int width, int height);
};

// The ten transitions, by code.
void EffectSplitLeftRight(EffectContext& context, Surface& canvas, const Surface& outgoing, const Surface& incoming);
void EffectSplitUpDown(EffectContext& context, Surface& canvas, const Surface& outgoing, const Surface& incoming);
void EffectRandomTiles(EffectContext& context, Surface& canvas, const Surface& outgoing, const Surface& incoming);
void EffectHorizontalBlinds(EffectContext& context, Surface& canvas, const Surface& outgoing,
                            const Surface& incoming);
void EffectSlideFromLeft(EffectContext& context, Surface& canvas, const Surface& outgoing, const Surface& incoming);
void EffectSlideFromRight(EffectContext& context, Surface& canvas, const Surface& outgoing, const Surface& incoming);
void EffectSlideFromTop(EffectContext& context, Surface& canvas, const Surface& outgoing, const Surface& incoming);
void EffectSlideFromBottom(EffectContext& context, Surface& canvas, const Surface& outgoing,
                           const Surface& incoming);
void EffectSpiralTiles(EffectContext& context, Surface& canvas, const Surface& outgoing, const Surface& incoming);
void EffectRevealFromCenter(EffectContext& context, Surface& canvas, const Surface& outgoing,
                            const Surface& incoming);

// The registered transitions in code order.
std::span<const EffectInfo> Effects();
// The transition of a code, or nullptr for 0 (the cut) and every other value.
const EffectInfo* FindEffect(std::int32_t code);

// Ticks of the headless clock (one per yield) that a transition of this code
// takes on a width x height canvas when nothing stops it: its frame count
// times (frame interval + 1). 0 for codes without a transition.
std::uint64_t TransitionTicks(std::int32_t code, int width, int height);
// The frames of that transition; 0 for codes without a transition.
std::uint64_t TransitionFrames(std::int32_t code, int width, int height);

}  // namespace slidesaver
