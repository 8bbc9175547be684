// Code 9: one tile of a 5 by 5 grid of the incoming slide per frame, in a
// clockwise spiral from the top-left tile inwards to the centre.
#pragma once

#include <array>

#include "effects/FrameSkeleton.h"

namespace slidesaver {

class SpiralTiles {
 public:
  static constexpr std::uint32_t FrameInterval = 40;

  explicit SpiralTiles(CanvasExtent canvas)
      : tileWidth_(RoundHalfEven(canvas.Width / 5.0 + 1.0)),
        tileHeight_(RoundHalfEven(canvas.Height / 5.0 + 1.0)) {}

  IntegerCounter Counter() const { return IntegerCounter(0, 24); }

  void DrawFrame(FrameDrawing& d, std::int32_t /*frame*/) {
    Step();
    revealed_[column_][row_] = true;
    const std::int32_t x = column_ * tileWidth_;
    const std::int32_t y = row_ * tileHeight_;
    d.canvas.CopyRect(x, y, tileWidth_, tileHeight_, d.incoming, x, y);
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
      if (!atEdge && !revealed_[c][r]) {
        column_ = c;
        row_ = r;
        return;
      }
      heading_ = static_cast<Heading>((heading_ + 1) % 4);
    }
  }

  std::int32_t tileWidth_;
  std::int32_t tileHeight_;
  std::array<std::array<bool, 5>, 5> revealed_{};  // [column][row]
  std::int32_t column_ = -1;                       // one left of the grid at the start
  std::int32_t row_ = 0;
  Heading heading_ = Right;
};

}  // namespace slidesaver
