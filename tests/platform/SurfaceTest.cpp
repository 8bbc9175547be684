// The software surface's drawing and copying, checked pixel by pixel against
// the plain definition, with pictures whose pixels name their own place, so a
// copy from the wrong row or column cannot pass for the right one.
#include "platform/Surface.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/TaggedPictures.h"

namespace slidesaver {
namespace {

using testing::kIncomingTag;
using testing::kOutgoingTag;
using testing::Tagged;
using testing::TaggedPicture;

// A colour ref, not a pixel: expected images pass it through PixelFromColorRef before they are
// compared.
constexpr std::int32_t kBack = 0x123456;

// The back colour is set before Place, since the drawing test expects it wherever no picture
// lands, without a Clear. The surface comes back with its whole area still reported as changed, so
// a test of later changes must call TakeChanges first.
Surface MakeSurface(int width, int height) {
  Surface surface;
  surface.SetBackColor(kBack);
  surface.Place(0, 0, width, height);
  return surface;
}

// The first pixel that differs, as text, or "" when the images are equal.
std::string FirstDifference(const Picture& actual, const Picture& expected) {
  // Only the expected size is walked, and the sizes themselves are not compared: the actual image
  // must be at least as large, and an empty expected image gives "".
  for (int y = 0; y < expected.Height; ++y) {
    for (int x = 0; x < expected.Width; ++x) {
      if (actual.At(x, y) != expected.At(x, y)) {
        // The longest text takes 58 characters and its NUL: two ints of up to 11, two pixels of 8
        // hex digits and 20 fixed characters.
        char text[96];
        std::snprintf(text, sizeof text, "at (%d, %d): %08X, expected %08X", x, y, actual.At(x, y), expected.At(x, y));
        return text;
      }
    }
  }
  return "";
}

TEST(Surface, DrawsAPictureAtAnyOffsetClippedToTheSurface) {
  constexpr int kW = 40, kH = 30;
  struct Case {
    const char* what;
    int width, height, x, y;
  };
  // Odd overhangs round toward zero: (40 - 57) / 2 is -8, so 8 columns are cut on the left and 9
  // on the right. "Wholly left" and "wholly below" just touch the edge, where an off-by-one would
  // draw a line. In "far out", y plus the height no longer fits an int.
  const Case cases[] = {
      {"inside", 10, 8, 3, 4},
      {"at the origin", 10, 8, 0, 0},
      {"partly left", 10, 8, -4, 5},
      {"partly above", 10, 8, 6, -3},
      {"partly left and above", 10, 8, -7, -5},
      {"past the right and bottom", 10, 8, 35, 26},
      {"wider than the canvas, centred", 50, 20, (kW - 50) / 2, (kH - 20) / 2},
      {"larger both ways, centred", 57, 41, (kW - 57) / 2, (kH - 41) / 2},
      {"larger, off its top-left corner", 60, 45, -13, -9},
      {"larger, shifted right and down", 60, 45, 2, 3},
      {"wholly left", 10, 8, -10, 0},
      {"wholly below", 10, 8, 0, 30},
      {"far out", 10, 8, -2147483647, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Picture picture = TaggedPicture(kIncomingTag, c.width, c.height);
    Surface surface = MakeSurface(kW, kH);
    surface.DrawPicture(picture, c.x, c.y);
    // Copied for its size alone: the loops overwrite every pixel, so nothing the surface drew is
    // compared with itself.
    Picture expected = surface.Image();
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        // In 64 bits because of the "far out" case: at x = 1, 1 + 2147483647 would overflow an
        // int. The casts back to int come only after the inside check.
        const long long px = static_cast<long long>(x) - c.x, py = static_cast<long long>(y) - c.y;
        const bool inside = px >= 0 && py >= 0 && px < c.width && py < c.height;
        expected.Pixels[static_cast<std::size_t>(y) * kW + x] =
            inside ? Tagged(kIncomingTag, static_cast<int>(px), static_cast<int>(py)) : PixelFromColorRef(kBack);
      }
    }
    EXPECT_EQ(FirstDifference(surface.Image(), expected), "");
  }
}

TEST(Surface, CopiesRectanglesClippedToBothSurfaces) {
  constexpr int kW = 40, kH = 30;
  struct Case {
    const char* what;
    int dx, dy, w, h;
    int sourceWidth, sourceHeight;
    int sx, sy;
  };
  // A cut on one side moves the other side too. With the source at (-8, -3) and the destination at
  // (5, 7), the first pixel written is (13, 10), from source pixel (0, 0).
  const Case cases[] = {
      {"inside both", 5, 6, 10, 7, kW, kH, 12, 3},
      {"whole surface", 0, 0, kW, kH, kW, kH, 0, 0},
      {"destination left and above", -6, -4, 20, 15, kW, kH, 3, 2},
      {"source left and above", 5, 7, 20, 15, kW, kH, -8, -3},
      {"both sides out, opposite ways", -5, 9, 30, 25, kW, kH, 7, -6},
      {"past the destination's right and bottom", 31, 22, 20, 20, kW, kH, 1, 1},
      {"past the source's right and bottom", 2, 3, 20, 20, kW, kH, 29, 17},
      {"from a larger source", -3, -2, 60, 50, 70, 55, 4, 6},
      {"from a smaller source", 10, 5, 30, 30, 12, 9, -2, -1},
      {"no width", 5, 5, 0, 10, kW, kH, 0, 0},
      {"negative height", 5, 5, 10, -4, kW, kH, 0, 0},
      {"far out", -2147483647, 0, 2147483647, 10, kW, kH, 2147483647, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Surface source = MakeSurface(c.sourceWidth, c.sourceHeight);
    // Source and canvas carry different tags, so a pixel left uncopied cannot pass for a copied
    // one.
    source.DrawPicture(TaggedPicture(kIncomingTag, c.sourceWidth, c.sourceHeight), 0, 0);
    Surface canvas = MakeSurface(kW, kH);
    canvas.DrawPicture(TaggedPicture(kOutgoingTag, kW, kH), 0, 0);
    // Taken before the copy, so that a stray write outside the clipped rectangle shows as a
    // difference.
    Picture expected = canvas.Image();
    canvas.CopyRect(c.dx, c.dy, c.w, c.h, source, c.sx, c.sy);
    // Each canvas pixel from its place in the rectangle, when both ends lie inside their surfaces.
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const long long col = static_cast<long long>(x) - c.dx, row = static_cast<long long>(y) - c.dy;
        // Both terms can be near the int limit: in "far out", column 0 gives 2147483647 +
        // 2147483647.
        const long long sx = c.sx + col, sy = c.sy + row;
        // A zero width or negative height needs no case of its own: no col or row passes, and the
        // canvas must stay as it was.
        if (col < 0 || row < 0 || col >= c.w || row >= c.h) continue;
        // Where the source has no pixel, the canvas keeps its old one; it is not filled with the
        // back colour.
        if (sx < 0 || sy < 0 || sx >= c.sourceWidth || sy >= c.sourceHeight) continue;
        expected.Pixels[static_cast<std::size_t>(y) * kW + x] = Tagged(kIncomingTag, static_cast<int>(sx), static_cast<int>(sy));
      }
    }
    EXPECT_EQ(FirstDifference(canvas.Image(), expected), "");
  }
}

TEST(Surface, ClearingAndDrawingInOneGoIsClearingThenDrawing) {
  constexpr int kW = 40, kH = 30;
  Picture seeThrough = TaggedPicture(kIncomingTag, 12, 9);
  for (std::size_t i = 0; i < seeThrough.Pixels.size(); ++i) {
    // The colour stays and the top byte becomes the alpha. As 37 is odd, the 108 pixels get 108
    // different alphas, among them 0 (i = 0) and 255 (i = 83, 3071 % 256).
    seeThrough.Pixels[i] = (seeThrough.Pixels[i] & 0x00FFFFFFu) | (static_cast<Pixel>(i * 37 % 256) << 24);
  }
  seeThrough.HasAlpha = true;
  const Picture opaque = TaggedPicture(kIncomingTag, 10, 8);
  const Picture large = TaggedPicture(kIncomingTag, 57, 41);
  struct Case {
    const char* what;
    // The temporary Picture{} in the table lives as long as the array, because aggregate
    // initialisation binds it straight to this reference. A constructor in Case would end that and
    // leave it dangling.
    const Picture& picture;
    int x, y;
  };
  const Case cases[] = {
      {"inside", opaque, 3, 4},         {"at the origin", opaque, 0, 0},
      {"partly left and above", opaque, -7, -5}, {"past the right and bottom", opaque, 35, 26},
      {"wholly off", opaque, -10, 0},   {"larger, centred", large, (kW - 57) / 2, (kH - 41) / 2},
      {"with transparency", seeThrough, 20, 11}, {"empty", Picture{}, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Surface expected = MakeSurface(kW, kH);
    Surface actual = MakeSurface(kW, kH);
    for (Surface* s : {&expected, &actual}) s->DrawPicture(TaggedPicture(kOutgoingTag, kW, kH), 0, 0);  // stale pixels
    expected.Clear();
    expected.DrawPicture(c.picture, c.x, c.y);
    // Drops the changes left by Place and the stale picture. They cover the whole surface already,
    // and would satisfy the last check whatever the combined call reported.
    actual.TakeChanges();
    actual.ClearAndDrawPicture(c.picture, c.x, c.y);
    EXPECT_EQ(FirstDifference(actual.Image(), expected.Image()), "");
    const SurfaceRect changed = actual.TakeChanges();
    // The clear writes around the picture, so the whole surface counts as changed even when the
    // picture is small, empty or wholly off.
    EXPECT_TRUE(changed.Left == 0 && changed.Top == 0 && changed.Width == kW && changed.Height == kH);
  }
}

// Rectangles are compared as text so that a failure prints them: {3, 4, 10, 8} reads "3,4 10x8".
// Empty ones compare equal wherever they lie.
std::string Describe(const SurfaceRect& r) {
  return r.Empty() ? "empty" : std::to_string(r.Left) + "," + std::to_string(r.Top) + " " + std::to_string(r.Width) +
                                   "x" + std::to_string(r.Height);
}

// What a surface reports changed is what its drawing wrote, cut to the
// surface: a window showing it pushes out nothing else, so a part left out
// would stay stale on the screen and a part too many costs a copy per frame.
TEST(Surface, ReportsTheBoundsOfWhatItsDrawingWrote) {
  constexpr int kW = 40, kH = 30;
  const Picture small = TaggedPicture(kIncomingTag, 10, 8);
  // Left blank, since only the bounds of a copy are checked here, not its pixels.
  Surface source = MakeSurface(kW, kH);
  struct Case {
    const char* what;
    std::function<void(Surface&)> draw;
    SurfaceRect changed;
  };
  // Worked bounds: a 10x8 picture at (-4, -5) leaves 6x3 at the origin. Pictures at (2, 3) and
  // (20, 15) span columns 2 to 29 and rows 3 to 22, hence 28x20, including the space between them.
  // The copy from (30, 20) finds only 10x10 pixels left in its 40x30 source.
  const Case cases[] = {
      {"nothing", [](Surface&) {}, {}},
      {"a picture inside", [&](Surface& s) { s.DrawPicture(small, 3, 4); }, {3, 4, 10, 8}},
      {"a picture partly off the top-left", [&](Surface& s) { s.DrawPicture(small, -4, -5); }, {0, 0, 6, 3}},
      {"a picture partly off the bottom-right", [&](Surface& s) { s.DrawPicture(small, 35, 26); }, {35, 26, 5, 4}},
      {"a picture wholly off", [&](Surface& s) { s.DrawPicture(small, -10, 0); }, {}},
      {"two pictures: their bounds", [&](Surface& s) { s.DrawPicture(small, 2, 3); s.DrawPicture(small, 20, 15); },
       {2, 3, 28, 20}},
      {"a copy", [&](Surface& s) { s.CopyRect(5, 6, 7, 9, source, 30, 20); }, {5, 6, 7, 9}},
      {"a copy cut by its source", [&](Surface& s) { s.CopyRect(5, 6, 20, 20, source, 30, 20); }, {5, 6, 10, 10}},
      {"a copy of nothing", [&](Surface& s) { s.CopyRect(5, 6, 0, 20, source, 0, 0); }, {}},
      {"a clear", [](Surface& s) { s.Clear(); }, {0, 0, kW, kH}},
      {"placed elsewhere at the same size", [](Surface& s) { s.Place(7, 9, kW, kH); }, {}},
      {"placed at another size", [](Surface& s) { s.Place(0, 0, 12, 5); }, {0, 0, 12, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Surface surface = MakeSurface(kW, kH);
    // This also empties the record, so the next call reports only what the case draws.
    EXPECT_EQ(Describe(surface.TakeChanges()), Describe({0, 0, kW, kH})) << "a new image is all new";
    c.draw(surface);
    EXPECT_EQ(Describe(surface.TakeChanges()), Describe(c.changed));
    EXPECT_EQ(Describe(surface.TakeChanges()), "empty") << "taken once";
  }
}

}  // namespace
}  // namespace slidesaver
