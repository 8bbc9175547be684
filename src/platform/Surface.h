// The software surface behind the canvas and both hidden buffers.
#pragma once

#include <cstdint>

#include "platform/Picture.h"

namespace slidesaver {

// A rectangle of a surface's pixels.
struct SurfaceRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool Empty() const { return Width <= 0 || Height <= 0; }
  friend bool operator==(const SurfaceRect&, const SurfaceRect&) = default;
};

// A surface has a place in the window, a background colour and a persistent
// image of its own size that keeps whatever is drawn on it. It has no border:
// its drawable area is its whole size.
class Surface {
 public:
  // Sets the place in window pixels. A change of size gives a fresh image in the
  // background colour; the same size keeps the image.
  void Place(int left, int top, int width, int height);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return image_.Width; }
  int Height() const { return image_.Height; }
  // The whole image, in surface pixels.
  SurfaceRect Whole() const { return SurfaceRect{0, 0, image_.Width, image_.Height}; }
  // The place and size in window pixels.
  SurfaceRect Placed() const { return SurfaceRect{left_, top_, image_.Width, image_.Height}; }
  // The drawable area as the transitions read it.
  float ScaleWidth() const { return static_cast<float>(image_.Width); }
  float ScaleHeight() const { return static_cast<float>(image_.Height); }

  void SetBackColor(std::int32_t colorRef) { backColor_ = colorRef; }
  std::int32_t BackColor() const { return backColor_; }

  // Fills the whole image with the background colour.
  void Clear();

  // Draws a picture at its natural size with its top-left corner at (x, y);
  // what falls outside the surface is cut off. A picture's transparency shows
  // the background colour: each of its pixels is composited over that colour
  // (whatever the surface held there before), so drawing a picture twice
  // gives the same image as drawing it once.
  void DrawPicture(const Picture& picture, int x, int y);

  // The same as Clear() and then DrawPicture(picture, x, y), writing each
  // pixel once: since a picture's pixels do not depend on what lies beneath
  // them, only the part outside the picture is filled.
  void ClearAndDrawPicture(const Picture& picture, int x, int y);

  // BitBlt with SRCCOPY: copies the w by h rectangle at (sx, sy) of source to
  // (dx, dy) here. Only the part inside both surfaces is copied; a rectangle
  // with no width or height copies nothing. Source and destination may be the
  // same surface only if the rectangles do not overlap.
  void CopyRect(int dx, int dy, int w, int h, const Surface& source, int sx, int sy);

  // The persistent image, readable as a picture (and drawable on another surface).
  const Picture& Image() const { return image_; }

  // The part of the image drawn on since the last call (the first call: since
  // the image was made), as the rectangle that bounds every drawing, cut to
  // the image; empty when nothing was drawn. A window showing the surface
  // needs only this part pushed out again, whatever effect drew it.
  SurfaceRect TakeChanges();

 private:
  int left_ = 0;
  int top_ = 0;
  std::int32_t backColor_ = 0;
  Picture image_;
  SurfaceRect changed_;

  void NoteChange(const SurfaceRect& part);
};

}  // namespace slidesaver
