// The canvas in a host's window, without the window system: where it lies in
// the window's current size, what is black around it, and what each
// make-visible, exposure or resize puts. X11HostWindow carries it out.
#pragma once

#include <vector>

#include "platform/Platform.h"
#include "platform/Surface.h"

namespace slidesaver::x11 {

// What to draw, in the order given: the black rectangles (window pixels),
// then the canvas's part (canvas pixels) with its corner at `at`.
struct HostPaint {
  std::vector<SurfaceRect> black;
  SurfaceRect part;  // empty: nothing of the canvas
  Point at;
};

class HostWindowLayout {
 public:
  // The window as it is when the show starts; nothing of a canvas shown yet.
  void Open(int width, int height);
  // The window's size, as the show lays its canvas out for it.
  ScreenSize Size() const { return ScreenSize{width_, height_}; }

  // The window's new size (a structure notification); true when it differs
  // from the last one on either side: the canvas is then laid out again, so
  // the whole window is to be painted (RepaintAll).
  bool Resized(int width, int height);

  // A make-visible of canvas, whose changes since its last one are changes
  // (canvas pixels): only those, while the canvas, its size and the window's
  // size are the ones last painted whole; otherwise the whole window.
  HostPaint Present(const Surface& canvas, const SurfaceRect& changes);
  // The whole window: black around the last canvas, the canvas centred
  // (black everywhere before any canvas).
  HostPaint RepaintAll();

  // The corner of a canvas of this size centred in the window.
  Point CanvasCorner(int canvasWidth, int canvasHeight) const;

 private:
  int width_ = 0;
  int height_ = 0;
  const Surface* canvas_ = nullptr;  // the canvas of the last make-visible
  // The window's and the canvas's sizes when the canvas was last painted whole.
  int shownWidth_ = -1;
  int shownHeight_ = -1;
  int shownCanvasWidth_ = -1;
  int shownCanvasHeight_ = -1;
};

}  // namespace slidesaver::x11
