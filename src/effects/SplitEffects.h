// Codes 1 and 2: the outgoing slide parts at its centre line, the halves slide
// apart and the incoming slide shows in place in the widening gap. One
// algorithm, the axes swapped.
#pragma once

#include "effects/FrameSkeleton.h"

namespace slidesaver {

template <bool Vertical>
class SplitEffect {
 public:
  static constexpr std::uint32_t FrameInterval = 50;

  explicit SplitEffect(CanvasExtent canvas)
      : across_(Vertical ? canvas.Width : canvas.Height),
        half_(RoundHalfEven((Vertical ? canvas.Height : canvas.Width) / 2.0)) {}

  // i: how far each half has moved.
  FloatCounter Counter() const { return FloatCounter(half_, half_ / 20.0); }

  void DrawFrame(FrameDrawing& d, float i) const {
    const double moved = i;
    const std::int32_t rest = RoundHalfEven(half_ - moved);
    // The first half from offset i at the origin, the second half pushed i
    // further out, the incoming slide in place in the gap.
    Copy(d.canvas, 0, rest, d.outgoing, RoundHalfEven(moved));
    Copy(d.canvas, RoundHalfEven(half_ + moved), rest, d.outgoing, half_);
    Copy(d.canvas, rest, RoundHalfEven(2.0 * moved), d.incoming, rest);
  }

 private:
  // A copy spanning the canvas across the split axis.
  void Copy(Surface& canvas, std::int32_t at, std::int32_t length, const Surface& source,
            std::int32_t from) const {
    if (Vertical) {
      canvas.CopyRect(0, at, across_, length, source, 0, from);
    } else {
      canvas.CopyRect(at, 0, length, across_, source, from, 0);
    }
  }

  std::int32_t across_;
  std::int32_t half_;
};

// Code 1: parts at the vertical centre line, halves moving left and right.
using SplitLeftRight = SplitEffect<false>;
// Code 2: parts at the horizontal centre line, halves moving up and down.
using SplitUpDown = SplitEffect<true>;

}  // namespace slidesaver
