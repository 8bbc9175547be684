#include "platform/Surface.h"

#include <algorithm>
#include <cstring>

namespace slidesaver {

void Surface::Place(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width != image_.Width || height != image_.Height) {
    image_.Width = width;
    image_.Height = height;
    image_.Pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                         PixelFromColorRef(backColor_));
    changed_ = Whole();
  }
}

void Surface::Clear() {
  std::fill(image_.Pixels.begin(), image_.Pixels.end(), PixelFromColorRef(backColor_));
  NoteChange(Whole());
}

SurfaceRect Surface::TakeChanges() {
  const SurfaceRect changes = changed_;
  changed_ = SurfaceRect{};
  return changes;
}

void Surface::NoteChange(const SurfaceRect& part) {
  if (part.Empty()) return;
  if (changed_.Empty()) {
    changed_ = part;
    return;
  }
  const int right = std::max(changed_.Left + changed_.Width, part.Left + part.Width);
  const int bottom = std::max(changed_.Top + changed_.Height, part.Top + part.Height);
  changed_.Left = std::min(changed_.Left, part.Left);
  changed_.Top = std::min(changed_.Top, part.Top);
  changed_.Width = right - changed_.Left;
  changed_.Height = bottom - changed_.Top;
}

namespace {

// A picture pixel with coverage over the pixel beneath, per channel
// (colour * a + beneath * (255 - a)) / 255 rounded to nearest, in integers so
// every platform gets the same bits. Red and blue go together in the two
// 16-bit halves of one word; t / 255 rounded is (t + 128 + ((t + 128) >> 8)) >> 8
// exactly for every t up to 255 * 255 (so coverage 0 and 255 need no case of
// their own, and the loop has no branch).
Pixel Composite(Pixel over, Pixel beneath) {
  const std::uint32_t a = AlphaOf(over);
  const std::uint32_t rest = 255 - a;
  std::uint32_t rb = (over & 0xFF00FFu) * a + (beneath & 0xFF00FFu) * rest + 0x800080u;
  std::uint32_t g = (over & 0x00FF00u) * a + (beneath & 0x00FF00u) * rest + 0x008000u;
  rb = ((rb + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
  g = ((g + ((g >> 8) & 0xFFFF00u)) >> 8) & 0x00FF00u;
  return rb | g;
}

// Copies the w by h block at (sx, sy) of src into dst at (dx, dy), clipped to
// both pictures. Works in 64-bit so that no offset can overflow. A source with
// transparency is composited over `beneath`, not over what dst holds, so that
// drawing a picture again over itself changes nothing. Returns the part of
// dst written.
SurfaceRect Blit(Picture& dst, std::int64_t dx, std::int64_t dy, std::int64_t w, std::int64_t h,
          const Picture& src, std::int64_t sx, std::int64_t sy, Pixel beneath = 0) {
  if (w <= 0 || h <= 0) return {};
  // Clip against the source.
  if (sx < 0) { dx -= sx; w += sx; sx = 0; }
  if (sy < 0) { dy -= sy; h += sy; sy = 0; }
  w = std::min<std::int64_t>(w, src.Width - sx);
  h = std::min<std::int64_t>(h, src.Height - sy);
  // Clip against the destination.
  if (dx < 0) { sx -= dx; w += dx; dx = 0; }
  if (dy < 0) { sy -= dy; h += dy; dy = 0; }
  w = std::min<std::int64_t>(w, dst.Width - dx);
  h = std::min<std::int64_t>(h, dst.Height - dy);
  if (w <= 0 || h <= 0) return {};
  for (std::int64_t row = 0; row < h; ++row) {
    const Pixel* from = src.Pixels.data() + (sy + row) * src.Width + sx;
    Pixel* to = dst.Pixels.data() + (dy + row) * dst.Width + dx;
    if (src.HasAlpha) {
      std::transform(from, from + w, to, [beneath](Pixel p) { return Composite(p, beneath); });
    } else {
      std::memmove(to, from, static_cast<std::size_t>(w) * sizeof(Pixel));
    }
  }
  // Inside dst, so every figure fits an int.
  return SurfaceRect{static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(w), static_cast<int>(h)};
}

}  // namespace

void Surface::DrawPicture(const Picture& picture, int x, int y) {
  NoteChange(Blit(image_, x, y, picture.Width, picture.Height, picture, 0, 0, PixelFromColorRef(backColor_)));
}

void Surface::ClearAndDrawPicture(const Picture& picture, int x, int y) {
  const Pixel back = PixelFromColorRef(backColor_);
  const SurfaceRect drawn = Blit(image_, x, y, picture.Width, picture.Height, picture, 0, 0, back);
  const auto fill = [&](int left, int top, int width, int height) {
    for (int row = top; row < top + height; ++row) {
      Pixel* start = image_.Pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(image_.Width);
      std::fill(start + left, start + left + width, back);
    }
  };
  // Around what was drawn; nothing drawn ({0, 0, 0, 0}) leaves "below" the whole image.
  fill(0, 0, image_.Width, drawn.Top);                                                        // above
  fill(0, drawn.Top + drawn.Height, image_.Width, image_.Height - drawn.Top - drawn.Height);  // below
  fill(0, drawn.Top, drawn.Left, drawn.Height);                                               // left
  fill(drawn.Left + drawn.Width, drawn.Top, image_.Width - drawn.Left - drawn.Width, drawn.Height);  // right
  NoteChange(Whole());
}

void Surface::CopyRect(int dx, int dy, int w, int h, const Surface& source, int sx, int sy) {
  NoteChange(Blit(image_, dx, dy, w, h, source.image_, sx, sy));
}

}  // namespace slidesaver
