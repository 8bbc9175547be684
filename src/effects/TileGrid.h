// The 5 by 5 grid of the tile transitions (codes 3 and 9): tiles of
// round(W / 5 + 1) by round(H / 5 + 1) pixels, so the outer column and row
// reach past the canvas and are clipped by the copy; and which tiles of the
// incoming slide have been copied.
#pragma once

#include <array>
#include <cstdint>

#include "effects/FrameSkeleton.h"

namespace slidesaver {

class TileGrid {
 public:
  static constexpr std::int32_t kTiles = 5;

  explicit TileGrid(CanvasExtent canvas)
      : tileWidth_(RoundHalfEven(canvas.Width / 5.0 + 1.0)), tileHeight_(RoundHalfEven(canvas.Height / 5.0 + 1.0)) {}

  bool Copied(std::int32_t column, std::int32_t row) const { return copied_[column][row]; }

  // Copies tile (column, row) of the incoming slide into place and marks it.
  void Copy(FrameDrawing& d, std::int32_t column, std::int32_t row) {
    copied_[column][row] = true;
    const std::int32_t x = column * tileWidth_;
    const std::int32_t y = row * tileHeight_;
    d.canvas.CopyRect(x, y, tileWidth_, tileHeight_, d.incoming, x, y);
  }

 private:
  std::int32_t tileWidth_;
  std::int32_t tileHeight_;
  std::array<std::array<bool, kTiles>, kTiles> copied_{};  // [column][row]
};

}  // namespace slidesaver
