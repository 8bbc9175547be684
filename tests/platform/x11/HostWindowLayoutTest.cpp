// The canvas in a host's window without an X server: where it lies after
// every resize, what is black around it, and what each make-visible puts.
#include "platform/x11/HostWindowLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace slidesaver::x11 {
namespace {

// The window's pixels as a paint leaves them: '.' untouched, 'B' black,
// 'C' the canvas; a pixel painted twice is '2'.
std::vector<std::string> Painted(int width, int height, const HostPaint& paint) {
  std::vector<std::string> rows(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), '.'));
  auto mark = [&](const SurfaceRect& r, char c) {
    for (int y = std::max(0, r.Top); y < std::min(height, r.Top + r.Height); ++y) {
      for (int x = std::max(0, r.Left); x < std::min(width, r.Left + r.Width); ++x) {
        char& pixel = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
        pixel = pixel == '.' ? c : '2';
      }
    }
  };
  for (const SurfaceRect& r : paint.black) mark(r, 'B');
  if (!paint.part.Empty()) mark(SurfaceRect{paint.at.x, paint.at.y, paint.part.Width, paint.part.Height}, 'C');
  return rows;
}

// Every pixel of the window painted once: black outside the canvas's place,
// the canvas inside it.
void ExpectWholeWindow(int width, int height, const HostPaint& paint, Point corner, int cw, int ch,
                       const std::string& what) {
  const std::vector<std::string> rows = Painted(width, height, paint);
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool inside = x >= corner.x && x < corner.x + cw && y >= corner.y && y < corner.y + ch;
      if (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != (inside ? 'C' : 'B')) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << what << ": pixels not painted once as black around the canvas";
}

Surface Canvas(int width, int height) {
  Surface canvas;
  canvas.Place(0, 0, width, height);
  canvas.TakeChanges();
  return canvas;
}

TEST(HostWindowLayout, CentresTheCanvasEachHalfTruncatedWithBlackAroundIt) {
  const struct {
    const char* what;
    int ww, wh, cw, ch;
    Point corner;
  } cases[] = {
      {"even in even", 320, 240, 200, 100, {60, 70}},
      {"odd in even", 320, 240, 201, 101, {60, 70}},
      {"even in odd", 321, 241, 200, 100, {60, 70}},
      {"odd in odd", 321, 241, 201, 101, {60, 70}},
      {"odd width in even, even height in odd", 100, 51, 33, 20, {34, 15}},
      {"the window's own size", 64, 48, 64, 48, {0, 0}},
      {"larger than the window", 300, 200, 320, 240, {-10, -20}},
      {"wider and lower than the window", 50, 90, 61, 30, {-5, 30}},
  };
  for (const auto& c : cases) {
    HostWindowLayout layout;
    layout.Open(c.ww, c.wh);
    EXPECT_EQ(layout.CanvasCorner(c.cw, c.ch), c.corner) << c.what;
    Surface canvas = Canvas(c.cw, c.ch);
    const HostPaint paint = layout.Present(canvas, SurfaceRect{});
    EXPECT_EQ(paint.at, c.corner) << c.what;
    EXPECT_EQ(paint.part, canvas.Whole()) << c.what;
    ExpectWholeWindow(c.ww, c.wh, paint, c.corner, c.cw, c.ch, c.what);
  }
}

TEST(HostWindowLayout, AResizeOnEitherSideLaysTheCanvasOutAgain) {
  const struct {
    const char* what;
    int ww, wh;  // the new size of a 320 by 240 window
    bool changed;
    Point corner;  // of a 201 by 101 canvas
  } cases[] = {
      {"the same size", 320, 240, false, {60, 70}},
      {"only taller", 320, 301, true, {60, 100}},
      {"only wider", 481, 240, true, {140, 70}},
      {"only shorter", 320, 150, true, {60, 25}},
      {"only narrower", 250, 240, true, {25, 70}},
      {"both", 400, 300, true, {100, 100}},
  };
  for (const auto& c : cases) {
    HostWindowLayout layout;
    layout.Open(320, 240);
    Surface canvas = Canvas(201, 101);
    layout.Present(canvas, SurfaceRect{});
    EXPECT_EQ(layout.Resized(c.ww, c.wh), c.changed) << c.what;
    EXPECT_EQ(layout.Size().Width, c.ww) << c.what;
    EXPECT_EQ(layout.Size().Height, c.wh) << c.what;
    EXPECT_EQ(layout.CanvasCorner(201, 101), c.corner) << c.what;
    // The window repainted for the resize: the new strip black, the canvas in its new place.
    ExpectWholeWindow(c.ww, c.wh, layout.RepaintAll(), c.corner, 201, 101, c.what);
    // A make-visible after the repaint puts only what changed, at the new place.
    canvas.Clear();
    canvas.TakeChanges();
    canvas.CopyRect(3, 4, 5, 6, canvas, 100, 50);
    const HostPaint next = layout.Present(canvas, canvas.TakeChanges());
    EXPECT_TRUE(next.black.empty()) << c.what;
    EXPECT_EQ(next.part, (SurfaceRect{3, 4, 5, 6})) << c.what;
    EXPECT_EQ(next.at, (Point{c.corner.x + 3, c.corner.y + 4})) << c.what;
  }
}

TEST(HostWindowLayout, AMakeVisiblePutsOnlyTheChangesWhileNothingElseChanged) {
  Surface canvas = Canvas(201, 101);
  Surface other = Canvas(201, 101);
  const SurfaceRect change{10, 20, 30, 40};
  const struct {
    const char* what;
    int resizeWidth, resizeHeight;  // before the second make-visible; 0: none
    Surface* second;
    int secondWidth, secondHeight;  // the second canvas placed at this size first
    bool whole;
  } cases[] = {
      {"the same canvas, size and window", 0, 0, &canvas, 201, 101, false},
      {"the window taller, not yet repainted", 320, 241, &canvas, 201, 101, true},
      {"the window wider, not yet repainted", 321, 240, &canvas, 201, 101, true},
      {"another canvas", 0, 0, &other, 201, 101, true},
      {"the canvas wider", 0, 0, &canvas, 202, 101, true},
      {"the canvas taller", 0, 0, &canvas, 201, 102, true},
  };
  for (const auto& c : cases) {
    canvas.Place(0, 0, 201, 101);
    HostWindowLayout layout;
    layout.Open(320, 240);
    layout.Present(canvas, canvas.TakeChanges());
    if (c.resizeWidth != 0) layout.Resized(c.resizeWidth, c.resizeHeight);
    c.second->Place(0, 0, c.secondWidth, c.secondHeight);
    const HostPaint paint = layout.Present(*c.second, change);
    const ScreenSize size = layout.Size();
    if (c.whole) {
      ExpectWholeWindow(size.Width, size.Height, paint, layout.CanvasCorner(c.secondWidth, c.secondHeight),
                        c.secondWidth, c.secondHeight, c.what);
    } else {
      EXPECT_TRUE(paint.black.empty()) << c.what;
      EXPECT_EQ(paint.part, change) << c.what;
      EXPECT_EQ(paint.at, (Point{60 + 10, 70 + 20})) << c.what;
    }
  }
}

TEST(HostWindowLayout, NothingToPutPutsNothing) {
  HostWindowLayout layout;
  layout.Open(40, 30);
  const HostPaint before = layout.RepaintAll();  // no canvas yet: all black
  ExpectWholeWindow(40, 30, before, Point{0, 0}, 0, 0, "before any canvas");
  Surface canvas = Canvas(20, 10);
  layout.Present(canvas, SurfaceRect{});
  const HostPaint unchanged = layout.Present(canvas, SurfaceRect{});
  EXPECT_TRUE(unchanged.black.empty());
  EXPECT_TRUE(unchanged.part.Empty());
  // Open again (a new window): nothing of the old canvas counts as shown.
  layout.Open(40, 30);
  ExpectWholeWindow(40, 30, layout.Present(canvas, SurfaceRect{1, 1, 2, 2}), Point{10, 10}, 20, 10, "reopened");
}

}  // namespace
}  // namespace slidesaver::x11
