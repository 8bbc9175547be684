/*
 * Draws pictures by computing pixels directly, with no image files involved. The pattern makers
 * pass a colour function to Paint, which calls it for each pixel of a new picture, while the Fill
 * functions alter an existing picture and clip to its bounds. Mix underlies the gradients and the
 * soft circle edges, and HsvColor supplies the hues. ScatterBubbles and Landscape combine these
 * pieces, painting back to front so that later shapes cover earlier ones.
 */
#include "authoring/content/PictureMakers.h"

#include <algorithm>
#include <cmath>

namespace slidesaver::authoring {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Pixels are stored row by row without padding, which At relies on. The sizes are widened before
// multiplying so that a large picture does not overflow int; neither may be negative.
Picture Blank(int width, int height) {
  Picture picture;
  picture.Width = width;
  picture.Height = height;
  picture.Pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  return picture;
}

// Does no bounds check, so callers must clip x and y first.
Pixel& At(Picture& picture, int x, int y) { return picture.Pixels[static_cast<std::size_t>(y) * picture.Width + x]; }

template <typename Shade>
Picture Paint(int width, int height, Shade shade) {
  Picture picture = Blank(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) At(picture, x, y) = shade(x, y);
  }
  return picture;
}

std::uint8_t Channel(Pixel p, int shift) { return static_cast<std::uint8_t>((p >> shift) & 0xFF); }

// A small deterministic sequence (not the show's random source).
struct Sequence {
  std::uint32_t state;
  // The unsigned state wraps at 32 bits by design. Dropping the low 8 bits, the weakest in this
  // kind of generator, leaves 24 bits; dividing by 2^24 gives a value from 0 up to but not
  // including 1.
  double Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 16777216.0;
  }
};

}  // namespace

// Blends each channel separately and rounds to nearest: 0 and 255 at t = 0.5 give 127.5, stored as
// 128. Values of t outside 0 to 1 are clamped, so callers may overshoot.
Pixel Mix(Pixel a, Pixel b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  auto channel = [&](int shift) {
    const double v = Channel(a, shift) * (1 - t) + Channel(b, shift) * t;
    return static_cast<std::uint8_t>(std::lround(v));
  };
  return MakePixel(channel(16), channel(8), channel(0));
}

Pixel HsvColor(double hue, double saturation, double value) {
  // The inner fmod keeps the sign of a negative hue, so 360 is added and the result wrapped again:
  // -30 becomes 330, then 5.5. The result stays below 6, so the sector is 0 to 5.
  hue = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0) / 60.0;
  const int sector = static_cast<int>(hue);
  const double f = hue - sector;
  const double p = value * (1 - saturation), q = value * (1 - saturation * f), t = value * (1 - saturation * (1 - f));
  double r = value, g = t, b = p;
  // Each sector has one channel at full value, one at the minimum p and one moving between them.
  // Hue 90 at full saturation and value is sector 1 with f = 0.5, so q = 0.5 and the colour is
  // (128, 255, 0).
  switch (sector) {
    case 0: r = value; g = t; b = p; break;
    case 1: r = q; g = value; b = p; break;
    case 2: r = p; g = value; b = t; break;
    case 3: r = p; g = q; b = value; break;
    case 4: r = t; g = p; b = value; break;
    default: r = value; g = p; b = q; break;
  }
  auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return MakePixel(byte(r), byte(g), byte(b));
}

Picture SolidPicture(int width, int height, Pixel color) {
  Picture picture = Blank(width, height);
  std::fill(picture.Pixels.begin(), picture.Pixels.end(), color);
  return picture;
}

Picture LinearGradient(int width, int height, Pixel from, Pixel to, double degrees) {
  const double dx = std::cos(degrees * kPi / 180), dy = std::sin(degrees * kPi / 180);
  // c0 and c1 are the smallest and largest projections of the picture's corners onto the
  // direction, so the gradient runs its full length at any angle. At 180 degrees c0 is -(width -
  // 1) and c1 is 0, which puts the "to" colour on the left.
  const double c0 = std::min(0.0, dx * (width - 1)) + std::min(0.0, dy * (height - 1));
  const double c1 = std::max(0.0, dx * (width - 1)) + std::max(0.0, dy * (height - 1));
  const double span = c1 - c0 > 0 ? c1 - c0 : 1;
  return Paint(width, height, [&](int x, int y) { return Mix(from, to, (x * dx + y * dy - c0) / span); });
}

Picture RadialGradient(int width, int height, Pixel center, Pixel edge) {
  const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
  // Reach is the distance to a corner, so the edge colour is met in the corners and not at the
  // middle of the sides. A 1x1 picture would give 0, hence the fallback to 1.
  const double reach = std::hypot(cx, cy) > 0 ? std::hypot(cx, cy) : 1;
  return Paint(width, height, [&](int x, int y) { return Mix(center, edge, std::hypot(x - cx, y - cy) / reach); });
}

Picture HueSweep(int width, int height) {
  return Paint(width, height, [&](int x, int y) {
    const double v = static_cast<double>(y) / std::max(1, height - 1);
    // Saturation climbs from 0.25 at the top to 1 halfway down; from there the value falls from 1
    // to 0.55 at the bottom.
    const double saturation = std::min(1.0, 0.25 + 1.5 * v);
    const double value = 1.0 - 0.45 * std::max(0.0, v - 0.5) * 2;
    return HsvColor(360.0 * x / width, saturation, value);
  });
}

Picture Stripes(int width, int height, Pixel a, Pixel b, int period, double degrees) {
  const double dx = std::cos(degrees * kPi / 180), dy = std::sin(degrees * kPi / 180);
  period = std::max(period, 2);
  return Paint(width, height, [&](int x, int y) {
    // Projections can be negative, and fmod keeps the sign, so the period is added and the
    // remainder taken again. Without this the pattern would break where the projection crosses
    // zero.
    const double u = std::fmod(std::fmod(x * dx + y * dy, period) + period, period);
    return u < period / 2.0 ? a : b;
  });
}

Picture Checkerboard(int width, int height, Pixel a, Pixel b, int cell) {
  cell = std::max(cell, 1);
  return Paint(width, height, [&](int x, int y) { return ((x / cell + y / cell) % 2 == 0) ? a : b; });
}

Picture Rings(int width, int height, Pixel a, Pixel b, int ringWidth) {
  const double cx = width / 2.0, cy = height / 2.0;
  ringWidth = std::max(ringWidth, 1);
  return Paint(width, height, [&](int x, int y) {
    const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
    // The cosine makes the change gradual. With ringWidth 24 the colour is b at the centre, a at
    // distance 24 and b again at 48, so a full cycle spans two ring widths.
    const double shade = 0.5 + 0.5 * std::cos(d * kPi / ringWidth);
    return Mix(a, b, shade);
  });
}

void FillRect(Picture& picture, int x, int y, int width, int height, Pixel color) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + width, picture.Width), y1 = std::min(y + height, picture.Height);
  for (int py = y0; py < y1; ++py) {
    for (int px = x0; px < x1; ++px) At(picture, px, py) = color;
  }
}

// Distances are measured from pixel centres, hence the 0.5 offsets. Coverage falls from 1 at
// radius - 0.5 to 0 at radius + 0.5, and the box is widened by one pixel so that this soft edge is
// not cut off.
void FillCircle(Picture& picture, double cx, double cy, double radius, Pixel color, double alpha) {
  const int x0 = std::max(0, static_cast<int>(std::floor(cx - radius - 1)));
  const int y0 = std::max(0, static_cast<int>(std::floor(cy - radius - 1)));
  const int x1 = std::min(picture.Width - 1, static_cast<int>(std::ceil(cx + radius + 1)));
  const int y1 = std::min(picture.Height - 1, static_cast<int>(std::ceil(cy + radius + 1)));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      const double cover = std::clamp(radius - d + 0.5, 0.0, 1.0) * alpha;
      if (cover > 0) At(picture, x, y) = Mix(At(picture, x, y), color, cover);
    }
  }
}

// Sizes follow the shorter side: at 480 the radii run from 14.4 to 72. Centres fall inside the
// picture but discs may overhang it, which FillCircle clips. Each bubble gets a small white
// highlight up and to the left of its centre.
void ScatterBubbles(Picture& picture, int count, std::uint32_t seed) {
  Sequence random{seed};
  const double scale = std::min(picture.Width, picture.Height);
  for (int i = 0; i < count; ++i) {
    const double x = random.Next() * picture.Width, y = random.Next() * picture.Height;
    const double r = scale * (0.03 + 0.12 * random.Next());
    const Pixel color = HsvColor(random.Next() * 360, 0.55 + 0.4 * random.Next(), 0.85 + 0.15 * random.Next());
    FillCircle(picture, x, y, r, color, 0.55 + 0.35 * random.Next());
    FillCircle(picture, x - r * 0.35, y - r * 0.35, r * 0.18, MakePixel(255, 255, 255), 0.5);
  }
}

// The drawing order matters: sky and water, glow, sun, reflection, stars, then hills, which hide
// whatever reaches behind them.
Picture Landscape(int width, int height, double hour) {
  hour = std::clamp(hour, 0.0, 1.0);
  const Pixel skyTop = Mix(MakePixel(8, 10, 40), MakePixel(40, 110, 210), hour);
  // The warm low sky peaks at hour 0.5 with weight 1 and drops to 0.3 at both ends; hour 0.35
  // gives 0.79.
  const Pixel skyLow = Mix(MakePixel(60, 30, 90), MakePixel(250, 170, 110), 0.3 + 0.7 * (1 - std::abs(hour - 0.5) * 2));
  const int horizon = height * 62 / 100;
  Picture picture = Paint(width, height, [&](int, int y) {
    if (y < horizon) return Mix(skyTop, skyLow, static_cast<double>(y) / horizon);
    const double t = static_cast<double>(y - horizon) / std::max(1, height - horizon);
    return Mix(Mix(skyLow, MakePixel(20, 60, 120), 0.6), MakePixel(10, 25, 60), t);
  });
  // The sun (or the moon at night), with a glow and its reflection.
  const double sunX = width * (0.25 + 0.5 * hour), sunY = horizon * (0.75 - 0.45 * hour);
  const double sunR = std::min(width, height) * 0.07;
  const Pixel sun = hour < 0.2 ? MakePixel(235, 235, 210) : Mix(MakePixel(255, 120, 60), MakePixel(255, 240, 170), hour);
  // Five faint discs from 3.25 down to 1.45 times the sun's radius overlap, so the glow
  // strengthens towards the sun.
  for (int ring = 5; ring >= 1; --ring) FillCircle(picture, sunX, sunY, sunR * (1 + ring * 0.45), sun, 0.06);
  FillCircle(picture, sunX, sunY, sunR, sun);
  for (int y = horizon + 4; y < height; y += 6) {
    // The reflection widens from about 0.6 sun radii near the horizon towards 2.4 at the bottom.
    const double spread = sunR * (0.6 + 1.8 * (y - horizon) / std::max(1, height - horizon));
    FillRect(picture, static_cast<int>(sunX - spread), y, static_cast<int>(2 * spread), 2, Mix(sun, skyLow, 0.4));
  }
  if (hour < 0.2) {
    Sequence random{7u};
    // The number of stars scales with the sky's area: 640x480 has its horizon at row 297 and gets
    // 76. They keep to the upper 80% of the sky.
    for (int i = 0; i < width * horizon / 2500; ++i) {
      FillCircle(picture, random.Next() * width, random.Next() * horizon * 0.8, 0.6 + random.Next(), MakePixel(255, 255, 240),
                 0.5 + 0.5 * random.Next());
    }
  }
  // Two rows of hills in front of the horizon.
  const Pixel far = Mix(MakePixel(40, 60, 90), MakePixel(70, 130, 90), hour);
  const Pixel near = Mix(MakePixel(15, 30, 35), MakePixel(40, 100, 50), hour);
  for (int x = 0; x < width; ++x) {
    const double u = static_cast<double>(x) / width;
    const int farTop = horizon - static_cast<int>(height * (0.08 + 0.05 * std::sin(u * 9 + 1) + 0.03 * std::sin(u * 23)));
    const int nearTop = horizon - static_cast<int>(height * (0.02 + 0.04 * std::sin(u * 5 + 4)));
    // Filling starts at the far ridge, so near hills show only below it. Where nearTop dips under
    // the horizon, the column is all far hill.
    for (int y = std::max(0, farTop); y < horizon; ++y) At(picture, x, y) = y >= nearTop ? near : far;
  }
  return picture;
}

}  // namespace slidesaver::authoring
