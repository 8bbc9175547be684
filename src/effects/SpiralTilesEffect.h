// Code 9: one tile of a 5 by 5 grid of the incoming slide per frame, in a
// clockwise spiral from the top-left tile inwards to the centre.
#pragma once

#include <array>

#include "effects/FrameSkeleton.h"
#include "effects/TileGrid.h"

namespace slidesaver {

class SpiralTiles {
 public:
  static constexpr std::uint32_t FrameInterval = 40;

  explicit SpiralTiles(CanvasExtent canvas) : grid_(canvas) {}

  IntegerCounter Counter() const { return IntegerCounter(0, 24); }

  void DrawFrame(FrameDrawing& d, std::int32_t /*frame*/) {
    Step();
    grid_.Copy(d, column_, row_);
  }

 private:
  enum Heading { Right, Down, Left, Up };

  // Moves to the neighbour in the heading unless the grid's edge or a revealed
  // tile is in the way; then turns clockwise and tries again.
  void Step() {
    for (int tries = 0; tries < 4; ++tries) {
      std::int32_t c = column_;
      std::int32_t r = row_;
      bool atEdge = false;
      switch (heading_) {
        case Right: atEdge = column_ == 4; ++c; break;
        case Down: atEdge = row_ == 4; ++r; break;
        case Left: atEdge = column_ == 0; --c; break;
        case Up: atEdge = row_ == 0; --r; break;
      }
      if (!atEdge && !grid_.Copied(c, r)) {
        column_ = c;
        row_ = r;
        return;
      }
      heading_ = static_cast<Heading>((heading_ + 1) % 4);
    }
  }

  TileGrid grid_;
  std::int32_t column_ = -1;                       // one left of the grid at the start
  std::int32_t row_ = 0;
  Heading heading_ = Right;
};

}  // namespace slidesaver
