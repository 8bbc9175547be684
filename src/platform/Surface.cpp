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
  }
}

void Surface::Clear() {
  std::fill(image_.Pixels.begin(), image_.Pixels.end(), PixelFromColorRef(backColor_));
}

namespace {

// Copies the w by h block at (sx, sy) of src into dst at (dx, dy), clipped to
// both pictures. Works in 64-bit so that no offset can overflow.
void Blit(Picture& dst, std::int64_t dx, std::int64_t dy, std::int64_t w, std::int64_t h,
          const Picture& src, std::int64_t sx, std::int64_t sy) {
  if (w <= 0 || h <= 0) return;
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
  if (w <= 0 || h <= 0) return;
  for (std::int64_t row = 0; row < h; ++row) {
    const Pixel* from = src.Pixels.data() + (sy + row) * src.Width + sx;
    Pixel* to = dst.Pixels.data() + (dy + row) * dst.Width + dx;
    std::memmove(to, from, static_cast<std::size_t>(w) * sizeof(Pixel));
  }
}

}  // namespace

void Surface::DrawPicture(const Picture& picture, int x, int y) {
  Blit(image_, x, y, picture.Width, picture.Height, picture, 0, 0);
}

void Surface::CopyRect(int dx, int dy, int w, int h, const Surface& source, int sx, int sy) {
  Blit(image_, dx, dy, w, h, source.image_, sx, sy);
}

}  // namespace slidesaver
