// Code 3: one cell of a 5 by 5 grid of the incoming slide per frame, the cells
// in the order of the program's random sequence.
#pragma once

#include <algorithm>
#include <array>

#include "effects/FrameSkeleton.h"

namespace slidesaver {

class RandomTiles {
 public:
  static constexpr std::uint32_t FrameInterval = 40;

  explicit RandomTiles(CanvasExtent canvas)
      : cellWidth_(RoundHalfEven(canvas.Width / 5.0 + 1.0)),
        cellHeight_(RoundHalfEven(canvas.Height / 5.0 + 1.0)) {}

  IntegerCounter Counter() const { return IntegerCounter(0, 24); }

  void DrawFrame(FrameDrawing& d, std::int32_t /*frame*/) {
    // Column then row from two values per try, until a cell not yet copied comes up.
    std::int32_t c = 0;
    std::int32_t r = 0;
    do {
      c = Pick(d.random);
      r = Pick(d.random);
    } while (copied_[c][r]);
    copied_[c][r] = true;
    const std::int32_t x = c * cellWidth_;
    const std::int32_t y = r * cellHeight_;
    d.canvas.CopyRect(x, y, cellWidth_, cellHeight_, d.incoming, x, y);
  }

 private:
  // floor(5u) of the next value u in [0, 1).
  static std::int32_t Pick(RandomSequence& random) {
    return std::min(static_cast<std::int32_t>(5.0 * random.Next()), 4);
  }

  std::int32_t cellWidth_;
  std::int32_t cellHeight_;
  std::array<std::array<bool, 5>, 5> copied_{};  // [column][row]
};

}  // namespace slidesaver
