#include "effects/FrameSkeleton.h"

namespace slidesaver {

namespace {
constexpr std::int16_t kStop = -1;
}

CanvasExtent ExtentOf(const Surface& canvas) {
  return {RoundHalfEven(canvas.ScaleWidth()), RoundHalfEven(canvas.ScaleHeight())};
}

bool WaitOutFrame(EffectContext& context, std::uint32_t t0, std::uint32_t interval) {
  for (;;) {
    context.platform.DoEvents();
    if (context.EndFlag == kStop) return false;
    const std::uint32_t elapsed = context.platform.GetTickCount() - t0;
    if (elapsed > interval) return true;
  }
}

}  // namespace slidesaver
