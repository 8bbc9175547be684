// Pictures drawn by code for demo and test shows: fills, gradients, patterns,
// circles and a few little scenes.
#pragma once

#include <cstdint>

#include "platform/Picture.h"

namespace slidesaver::authoring {

Picture SolidPicture(int width, int height, Pixel color);
// From one colour to another along a direction (degrees: 0 left to right, 90 top to bottom).
Picture LinearGradient(int width, int height, Pixel from, Pixel to, double degrees = 0);
// From the centre colour to the edge colour, by distance from the centre.
Picture RadialGradient(int width, int height, Pixel center, Pixel edge);
// The hue circle across the width, fading to white at the top and darker at the bottom.
Picture HueSweep(int width, int height);
// Stripes of period pixels (half each colour), slanted by degrees.
Picture Stripes(int width, int height, Pixel a, Pixel b, int period, double degrees = 45);
Picture Checkerboard(int width, int height, Pixel a, Pixel b, int cell);
// Rings of alternating colours around the centre.
Picture Rings(int width, int height, Pixel a, Pixel b, int ringWidth);

// A sky, a sun, hills and water; hour picks the light (0 night to 1 noon).
Picture Landscape(int width, int height, double hour);

// Drawing on a picture; everything is clipped to it.
void FillRect(Picture& picture, int x, int y, int width, int height, Pixel color);
// A disc with a soft one-pixel edge; alpha 0-1 blends it over what is there.
void FillCircle(Picture& picture, double cx, double cy, double radius, Pixel color, double alpha = 1.0);
// count translucent discs in shifting colours, placed by a seeded sequence.
void ScatterBubbles(Picture& picture, int count, std::uint32_t seed);

Pixel Mix(Pixel a, Pixel b, double t);
// Hue 0-360, saturation and value 0-1.
Pixel HsvColor(double hue, double saturation, double value);

}  // namespace slidesaver::authoring
