// Codes 3 and 9: one cell of a 5 by 5 grid of the incoming slide per frame,
// in random order (3) or in a clockwise inward spiral (9).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "EffectFixture.h"

namespace slidesaver {
namespace {

using testing::EffectBench;
using testing::ExpectedCopy;
using testing::kIncomingTag;
using Cell = std::pair<int, int>;  // column, row
using Frames = std::vector<std::vector<ExpectedCopy>>;

bool IsIncoming(const Picture& image, int x, int y) {
  return x < image.Width && y < image.Height && (image.At(x, y) & 0xF0000000u) == kIncomingTag;
}

// The cell each frame adds, read from the cells' top-left pixels; fails the
// test unless every frame adds exactly one cell.
std::vector<Cell> CellsInFrameOrder(const EffectBench& bench, int cw, int ch) {
  std::vector<Cell> order;
  std::set<Cell> seen;
  for (const auto& frame : bench.platform.Frames()) {
    std::vector<Cell> added;
    for (int c = 0; c < 5; ++c) {
      for (int r = 0; r < 5; ++r) {
        if (IsIncoming(frame.image, c * cw, r * ch) && !seen.count({c, r})) added.push_back({c, r});
      }
    }
    EXPECT_EQ(added.size(), 1u) << "frame " << order.size();
    if (added.empty()) return order;
    seen.insert(added.front());
    order.push_back(added.front());
  }
  return order;
}

Frames CellFrames(const std::vector<Cell>& order, int cw, int ch) {
  Frames frames;
  for (const auto& [c, r] : order) frames.push_back({{c * cw, r * ch, cw, ch, true, c * cw, r * ch}});
  return frames;
}

// The frame in which the spiral copies each tile, by row and column.
constexpr int kSpiralOrder[5][5] = {
    {0, 1, 2, 3, 4}, {15, 16, 17, 18, 5}, {14, 23, 24, 19, 6}, {13, 22, 21, 20, 7}, {12, 11, 10, 9, 8},
};

TEST(SpiralTiles, FollowsTheClockwiseSpiralOn640By480) {
  std::vector<Cell> expected(25);
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 5; ++c) expected[kSpiralOrder[r][c]] = {c, r};
  }
  EffectBench bench(640, 480);
  bench.Run(9);
  // Tiles of 129 x 97; column 4 and row 4 reach past the canvas and are clipped.
  bench.ExpectFrames(CellFrames(expected, 129, 97));
  EXPECT_EQ(CellsInFrameOrder(bench, 129, 97), expected);
  // The last frame already shows the whole incoming slide.
  EXPECT_EQ(bench.platform.Frames().back().image.Pixels, bench.incoming.Image().Pixels);
}

// The first frame copies tile (0, 0): its extent is the tile size.
TEST(TileEffects, TileSizesRoundFifthPlusOne) {
  struct Case {
    int width, height, tileWidth, tileHeight;
  };
  const Case cases[] = {{640, 480, 129, 97}, {642, 482, 129, 97}, {643, 483, 130, 98}, {800, 600, 161, 121}};
  for (const Case& c : cases) {
    EffectBench bench(c.width, c.height);
    bench.endFlag = -1;  // the first frame only
    bench.Run(9);
    const Picture& first = bench.platform.Frames()[0].image;
    EXPECT_TRUE(IsIncoming(first, c.tileWidth - 1, c.tileHeight - 1)) << c.width;
    EXPECT_FALSE(IsIncoming(first, c.tileWidth, 0)) << c.width;
    EXPECT_FALSE(IsIncoming(first, 0, c.tileHeight)) << c.width;
  }
}

TEST(RandomTiles, EachFrameCopiesOneNewCell) {
  for (const auto& [width, height, cw, ch] : {std::tuple{640, 480, 129, 97}, std::tuple{642, 333, 129, 68}}) {
    EffectBench bench(width, height);
    bench.Run(3);
    const std::vector<Cell> order = CellsInFrameOrder(bench, cw, ch);
    ASSERT_EQ(order.size(), 25u);
    bench.ExpectFrames(CellFrames(order, cw, ch));
    EXPECT_EQ(bench.platform.Frames().back().image.Pixels, bench.incoming.Image().Pixels);
  }
}

// Column then row, floor(5u) each, drawing again while the cell is taken.
std::vector<Cell> OrderFromSequence(RandomSequence& random) {
  std::vector<Cell> order;
  std::set<Cell> taken;
  while (order.size() < 25) {
    const int c = static_cast<int>(std::floor(5 * random.Next()));
    const int r = static_cast<int>(std::floor(5 * random.Next()));
    if (taken.insert({c, r}).second) order.push_back({c, r});
  }
  return order;
}

TEST(RandomTiles, DrawsColumnThenRowFromTheProgramSequence) {
  RandomSequence expectedSequence;
  EffectBench bench(640, 480);
  bench.Run(3);
  EXPECT_EQ(CellsInFrameOrder(bench, 129, 97), OrderFromSequence(expectedSequence));
  // The sequence goes on where the transition left it.
  EXPECT_EQ(bench.random.Next(), expectedSequence.Next());
}

// Two runs of the program see the same orders, and each transition continues
// the sequence instead of starting it again.
TEST(RandomTiles, SameOrdersInEveryRunAndEachTransitionContinues) {
  auto twoTransitions = [] {
    std::vector<std::vector<Cell>> orders;
    EffectBench bench(100, 100);
    for (int t = 0; t < 2; ++t) {
      bench.platform.ClearFrames();
      bench.Run(3);
      orders.push_back(CellsInFrameOrder(bench, 21, 21));
    }
    return orders;
  };
  const auto first = twoTransitions();
  const auto second = twoTransitions();
  EXPECT_EQ(first, second);
  EXPECT_NE(first[0], first[1]);
}

// Cells as digit pairs, column then row: "0312..." is (0, 3), then (1, 2), ...
std::string OrderText(const std::vector<Cell>& order) {
  std::string text;
  for (const auto& [c, r] : order) text += std::to_string(c) + std::to_string(r);
  return text;
}

// The first orders of the program's sequence (SplitMix64 from its start state,
// worked out apart from this code). Every run on every platform shows these:
// a change of the generator or of its start state shows here.
constexpr const char* kFirstOrders[] = {
    "23122444421120020003011022304014431304332132413431",
    "32101442022344434112200440312411301300033421330122",
    "01203140322422440002231442032112041134134133304310",
};

TEST(RandomTiles, TheFirstOrdersAreTheSameEverywhere) {
  for (const auto& [width, height, cw, ch] : {std::tuple{640, 480, 129, 97}, std::tuple{642, 333, 129, 68}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    EffectBench bench(width, height);
    for (const char* expected : kFirstOrders) {
      bench.platform.ClearFrames();
      bench.Run(3);
      EXPECT_EQ(OrderText(CellsInFrameOrder(bench, cw, ch)), expected);
    }
  }
}

TEST(RandomTiles, AStopLeavesTheCellsCopiedSoFar) {
  EffectBench bench(640, 480);
  bench.platform.StopAt(5 * 41 + 10);  // in frame 5
  bench.Run(3);
  ASSERT_EQ(bench.platform.Frames().size(), 6u);
  EXPECT_EQ(CellsInFrameOrder(bench, 129, 97).size(), 6u);
  EXPECT_TRUE(bench.CanvasIsIncoming());
}

}  // namespace
}  // namespace slidesaver
