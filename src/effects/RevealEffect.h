// Code 10: the incoming slide is revealed in place inside a centred rectangle
// that grows on all four sides. The corner is a whole pixel moved by a float
// step and rounded again every frame, so the rounding accumulates.
#pragma once

#include "effects/FrameSkeleton.h"

namespace slidesaver {

class RevealFromCenter {
 public:
  static constexpr std::uint32_t FrameInterval = 50;

  explicit RevealFromCenter(CanvasExtent canvas)
      : centreX_(RoundHalfEven(canvas.Width / 2.0)),
        centreY_(RoundHalfEven(canvas.Height / 2.0)),
        stepX_(static_cast<float>(canvas.Width / 20.0)),
        stepY_(static_cast<float>(canvas.Height / 20.0)),
        x_(centreX_),
        y_(centreY_) {}

  IntegerCounter Counter() const { return IntegerCounter(0, 19); }

  void DrawFrame(FrameDrawing& d, std::int32_t /*frame*/) {
    d.canvas.CopyRect(x_, y_, 2 * (centreX_ - x_), 2 * (centreY_ - y_), d.incoming, x_, y_);
    // The next frame's corner.
    x_ = RoundHalfEven(static_cast<double>(x_) - static_cast<double>(stepX_));
    y_ = RoundHalfEven(static_cast<double>(y_) - static_cast<double>(stepY_));
  }

 private:
  std::int32_t centreX_;
  std::int32_t centreY_;
  float stepX_;
  float stepY_;
  std::int32_t x_;
  std::int32_t y_;
};

}  // namespace slidesaver
