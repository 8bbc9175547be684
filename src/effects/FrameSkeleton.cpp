#include "effects/FrameSkeleton.h"

namespace slidesaver {

CanvasExtent ExtentOf(const Surface& canvas) {
  return {RoundHalfEven(canvas.ScaleWidth()), RoundHalfEven(canvas.ScaleHeight())};
}

bool WaitOutFrame(EffectContext& context, std::uint32_t t0, std::uint32_t interval) {
  // The yield may wait for input until the frame's end: the time left, as
  // measured after the drawing.
  std::uint32_t elapsed = context.platform.GetTickCount() - t0;
  for (;;) {
    context.platform.DoEvents(elapsed < interval ? interval + 1 - elapsed : 1);
    if (context.EndFlag == kStop) return false;
    elapsed = context.platform.GetTickCount() - t0;
    if (elapsed > interval) return true;
  }
}

}  // namespace slidesaver
