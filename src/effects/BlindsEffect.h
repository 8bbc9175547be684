// Code 4: five horizontal bands; in each a thin strip of the incoming slide
// moves down from the band's top, each new strip touching or overlapping the last.
#pragma once

#include "effects/FrameSkeleton.h"

namespace slidesaver {

class HorizontalBlinds {
 public:
  static constexpr std::uint32_t FrameInterval = 40;

  explicit HorizontalBlinds(CanvasExtent canvas)
      : width_(canvas.Width),
        band_(RoundHalfEven(canvas.Height / 5.0)),
        strip_(RoundHalfEven(band_ / 20.0)) {}

  // i: the strips' offset from the tops of their bands. The step is one pixel
  // less than the strip height before rounding.
  FloatCounter Counter() const { return FloatCounter(band_, band_ / 20.0 - 1.0); }

  void DrawFrame(FrameDrawing& d, float i) const {
    for (std::int32_t k = 0; k < 5; ++k) {
      const std::int32_t y = RoundHalfEven(static_cast<double>(i) + static_cast<double>(k) * band_);
      d.canvas.CopyRect(0, y, width_, strip_, d.incoming, 0, y);
    }
  }

 private:
  std::int32_t width_;
  std::int32_t band_;
  std::int32_t strip_;
};

}  // namespace slidesaver
