// Code 3: one cell of a 5 by 5 grid of the incoming slide per frame, the cells
// in the order of the program's random sequence.
#pragma once

#include <algorithm>
#include <array>

#include "effects/FrameSkeleton.h"
#include "effects/TileGrid.h"

namespace slidesaver {

class RandomTiles {
 public:
  static constexpr std::uint32_t FrameInterval = 40;

  explicit RandomTiles(CanvasExtent canvas) : grid_(canvas) {}

  IntegerCounter Counter() const { return IntegerCounter(0, 24); }

  void DrawFrame(FrameDrawing& d, std::int32_t /*frame*/) {
    // Column then row from two values per try, until a cell not yet copied comes up.
    std::int32_t c = 0;
    std::int32_t r = 0;
    do {
      c = Pick(d.random);
      r = Pick(d.random);
    } while (grid_.Copied(c, r));
    grid_.Copy(d, c, r);
  }

 private:
  // floor(5u) of the next value u in [0, 1).
  static std::int32_t Pick(RandomSequence& random) {
    return std::min(static_cast<std::int32_t>(5.0 * random.Next()), 4);
  }

  TileGrid grid_;
};

}  // namespace slidesaver
