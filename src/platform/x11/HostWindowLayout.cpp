/*
 * Works out, without drawing, which rectangles of a window to paint: the canvas centred, with
 * black around it. Present returns just the changed part while canvas and sizes match those
 * recorded by the last full repaint, otherwise everything. Resized only stores the new size, so
 * the next Present notices the difference and repaints all.
 */
#include "platform/x11/HostWindowLayout.h"

#include <algorithm>

#include "platform/Centring.h"

namespace slidesaver::x11 {

void HostWindowLayout::Open(int width, int height) {
  width_ = width;
  height_ = height;
  canvas_ = nullptr;
  shownWidth_ = shownHeight_ = shownCanvasWidth_ = shownCanvasHeight_ = -1;
}

bool HostWindowLayout::Resized(int width, int height) {
  if (width == width_ && height == height_) return false;
  width_ = width;
  height_ = height;
  return true;
}

Point HostWindowLayout::CanvasCorner(int canvasWidth, int canvasHeight) const {
  return Point{CentredStart(width_, canvasWidth), CentredStart(height_, canvasHeight)};
}

HostPaint HostWindowLayout::Present(const Surface& canvas, const SurfaceRect& changes) {
  if (canvas_ != &canvas || shownWidth_ != width_ || shownHeight_ != height_ ||
      shownCanvasWidth_ != canvas.Width() || shownCanvasHeight_ != canvas.Height()) {
    // Only the pointer is kept and RepaintAll reads through it later, so the canvas must stay
    // alive until Open or another canvas replaces it.
    canvas_ = &canvas;
    return RepaintAll();
  }
  HostPaint paint;
  if (changes.Empty() || canvas.Width() <= 0 || canvas.Height() <= 0) return paint;
  const Point corner = CanvasCorner(canvas.Width(), canvas.Height());
  paint.part = changes;
  // The part is in canvas coordinates, this in window ones: with the corner at (80, 60), a change
  // at (10, 5) lands at (90, 65).
  paint.at = Point{corner.x + changes.Left, corner.y + changes.Top};
  return paint;
}

HostPaint HostWindowLayout::RepaintAll() {
  HostPaint paint;
  if (canvas_ == nullptr) {
    paint.black.push_back(SurfaceRect{0, 0, width_, height_});
    return paint;
  }
  const int w = canvas_->Width();
  const int h = canvas_->Height();
  const Point corner = CanvasCorner(w, h);
  // With left 80, a 640-wide canvas in an 800-wide window leaves a right strip that starts at 720
  // and is 80 wide.
  const int left = corner.x;
  const int top = corner.y;
  // Above, below, left and right of the canvas; a side it overhangs has none.
  paint.black = {
      SurfaceRect{0, 0, width_, std::max(0, top)},
      SurfaceRect{0, top + h, width_, std::max(0, height_ - top - h)},
      SurfaceRect{0, top, std::max(0, left), h},
      SurfaceRect{left + w, top, std::max(0, width_ - left - w), h},
  };
  shownWidth_ = width_;
  shownHeight_ = height_;
  shownCanvasWidth_ = w;
  shownCanvasHeight_ = h;
  paint.part = canvas_->Whole();  // empty for a canvas of no size
  paint.at = corner;
  return paint;
}

}  // namespace slidesaver::x11
