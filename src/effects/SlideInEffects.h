// Codes 5 to 8: the incoming slide slides in from one edge, leading edge
// first, over the outgoing slide, which stays in place. i is the width or
// height of the band of the incoming slide on the canvas.
#pragma once

#include "effects/FrameSkeleton.h"

namespace slidesaver {

// Code 5: from the left edge; the band shows the slide's right-hand part.
class SlideFromLeft {
 public:
  static constexpr std::uint32_t FrameInterval = 50;
  explicit SlideFromLeft(CanvasExtent canvas) : w_(canvas.Width), h_(canvas.Height) {}
  FloatCounter Counter() const { return FloatCounter(w_ - 1.0, (w_ - 1.0) / 20.0); }
  void DrawFrame(FrameDrawing& d, float i) const {
    const double band = i;
    d.canvas.CopyRect(0, 0, RoundHalfEven(band), h_, d.incoming, RoundHalfEven(w_ - 1.0 - band), 0);
  }

 private:
  std::int32_t w_, h_;
};

// Code 6: from the right edge; the band shows the slide's left-hand part.
class SlideFromRight {
 public:
  static constexpr std::uint32_t FrameInterval = 50;
  explicit SlideFromRight(CanvasExtent canvas) : w_(canvas.Width), h_(canvas.Height) {}
  FloatCounter Counter() const { return FloatCounter(w_ - 1.0, (w_ - 1.0) / 20.0); }
  void DrawFrame(FrameDrawing& d, float i) const {
    const double band = i;
    d.canvas.CopyRect(RoundHalfEven(w_ - band), 0, RoundHalfEven(band), h_, d.incoming, 0, 0);
  }

 private:
  std::int32_t w_, h_;
};

// Code 7: from the top edge; its step is H / 20, not (H - 1) / 20.
class SlideFromTop {
 public:
  static constexpr std::uint32_t FrameInterval = 50;
  explicit SlideFromTop(CanvasExtent canvas) : w_(canvas.Width), h_(canvas.Height) {}
  FloatCounter Counter() const { return FloatCounter(h_ - 1.0, h_ / 20.0); }
  void DrawFrame(FrameDrawing& d, float i) const {
    const double band = i;
    d.canvas.CopyRect(0, 0, w_, RoundHalfEven(band), d.incoming, 0, RoundHalfEven(h_ - 1.0 - band));
  }

 private:
  std::int32_t w_, h_;
};

// Code 8: from the bottom edge; the band ends one row above the canvas's bottom.
class SlideFromBottom {
 public:
  static constexpr std::uint32_t FrameInterval = 50;
  explicit SlideFromBottom(CanvasExtent canvas) : w_(canvas.Width), h_(canvas.Height) {}
  FloatCounter Counter() const { return FloatCounter(h_ - 1.0, (h_ - 1.0) / 20.0); }
  void DrawFrame(FrameDrawing& d, float i) const {
    const double band = i;
    d.canvas.CopyRect(0, RoundHalfEven(h_ - 1.0 - band), w_, RoundHalfEven(band), d.incoming, 0, 0);
  }

 private:
  std::int32_t w_, h_;
};

}  // namespace slidesaver
