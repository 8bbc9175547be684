// Surfaces whose every pixel names its own surface and place, a headless
// platform, and a reference canvas to replay the copies a frame should make.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "effects/EffectModule.h"
#include "platform/Picture.h"
#include "platform/Surface.h"
#include "platform/headless/HeadlessPlatform.h"
#include "support/TaggedPictures.h"

namespace slidesaver::testing {

// A rectangle copy as a frame should make it, onto the canvas.
struct ExpectedCopy {
  int dx, dy, w, h;
  bool fromIncoming;
  int sx, sy;
};

// A canvas replayed pixel by pixel from expected copies, clipped to both sides.
class ReferenceCanvas {
 public:
  ReferenceCanvas(int width, int height) : width_(width), height_(height) {
    image_.Width = width;
    image_.Height = height;
    image_.Pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  }
  void Copy(const ExpectedCopy& c) {
    const Pixel tag = c.fromIncoming ? kIncomingTag : kOutgoingTag;
    for (long long row = 0; row < c.h; ++row) {
      for (long long col = 0; col < c.w; ++col) {
        const long long sx = c.sx + col, sy = c.sy + row, dx = c.dx + col, dy = c.dy + row;
        if (sx < 0 || sy < 0 || sx >= width_ || sy >= height_) continue;
        if (dx < 0 || dy < 0 || dx >= width_ || dy >= height_) continue;
        image_.Pixels[static_cast<std::size_t>(dy * width_ + dx)] =
            Tagged(tag, static_cast<int>(sx), static_cast<int>(sy));
      }
    }
  }
  void Whole(bool incoming) { Copy({0, 0, width_, height_, incoming, 0, 0}); }
  const Picture& Image() const { return image_; }

 private:
  int width_, height_;
  Picture image_;
};

// Describes the first differing pixel, or is empty when the images agree.
inline std::string FirstDifference(const Picture& actual, const Picture& expected) {
  if (actual.Width != expected.Width || actual.Height != expected.Height) return "size differs";
  for (int y = 0; y < actual.Height; ++y) {
    for (int x = 0; x < actual.Width; ++x) {
      const Pixel a = actual.At(x, y), e = expected.At(x, y);
      if (a != e) {
        auto describe = [](Pixel p) {
          const char* from = (p & kIncomingTag) ? "in" : (p & kOutgoingTag) ? "out" : "?";
          return std::string(from) + "(" + std::to_string(p & 0xFFF) + "," + std::to_string((p >> 12) & 0xFFF) + ")";
        };
        return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") is " + describe(a) + ", expected " +
               describe(e);
      }
    }
  }
  return {};
}

// A stop handler for the headless window: sets the flag the transition tests.
class StopSink : public InputSink {
 public:
  explicit StopSink(std::int16_t& flag) : flag_(flag) {}
  void KeyDown() override { flag_ = -1; }
  void MouseDown(Point) override { flag_ = -1; }
  void MouseMove(Point) override { flag_ = -1; }
  void StopRequested() override { flag_ = -1; }

 private:
  std::int16_t& flag_;
};

// One transition's world: the canvas (placed away from the origin, as in the
// show), the tagged buffers, the clock and the stop flag.
struct EffectBench {
  EffectBench(int width, int height) : sink(endFlag) {
    canvas.Place(192, 144, width, height);
    outgoing.Place(0, 0, width, height);
    incoming.Place(0, 0, width, height);
    outgoing.DrawPicture(TaggedPicture(kOutgoingTag, width, height), 0, 0);
    incoming.DrawPicture(TaggedPicture(kIncomingTag, width, height), 0, 0);
    platform.CreateShowWindow(sink);
  }
  void Run(std::int32_t code) {
    const EffectInfo* effect = FindEffect(code);
    ASSERT_NE(effect, nullptr) << code;
    EffectContext context{platform, endFlag, random};
    effect->run(context, canvas, outgoing, incoming);
  }
  // Replays each frame's expected copies after the opening copy and checks
  // every recorded frame image against the replay.
  void ExpectFrames(const std::vector<std::vector<ExpectedCopy>>& frames) {
    ASSERT_EQ(platform.Frames().size(), frames.size());
    ReferenceCanvas reference(canvas.Width(), canvas.Height());
    reference.Whole(false);
    for (std::size_t k = 0; k < frames.size(); ++k) {
      for (const ExpectedCopy& copy : frames[k]) reference.Copy(copy);
      const std::string difference = FirstDifference(platform.Frames()[k].image, reference.Image());
      ASSERT_TRUE(difference.empty()) << "frame " << k << ": " << difference;
    }
  }
  bool CanvasIsIncoming() const { return canvas.Image().Pixels == incoming.Image().Pixels; }

  HeadlessPlatform platform;
  std::int16_t endFlag = 0;
  RandomSequence random;
  StopSink sink;
  Surface canvas, outgoing, incoming;
};

}  // namespace slidesaver::testing
