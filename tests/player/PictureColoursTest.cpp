// The colours a decoded picture puts on a surface, for pictures made by
// ImageMagick: four-channel JPEGs against their RGB truth, and transparency
// of every format composited over the surface's background colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/CmykPixels.h"
#include "platform/Surface.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/SdlPictureDecoder.h"

namespace slidesaver {
namespace {

struct PictureColours : ::testing::Test {
  PictureColours() { dir = platform.OwnTempDir(); }

  // Runs ImageMagick's convert with these arguments, writing dir/name in the
  // format ImageMagick calls `format` (empty: the name's extension tells).
  std::string Convert(const std::string& arguments, const std::string& name, const std::string& format = "") {
    const std::string path = dir + name;
    const std::string command = "convert " + arguments + " '" + (format.empty() ? "" : format + ":") + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  }

  HeadlessPlatform platform;  // for its private directory
  std::string dir;
};

// Peak signal-to-noise ratio of b against the truth a, over R, G and B.
double Psnr(const Picture& a, const Picture& b) {
  EXPECT_EQ(a.Width, b.Width);
  EXPECT_EQ(a.Height, b.Height);
  double squares = 0;
  for (std::size_t i = 0; i < a.Pixels.size() && i < b.Pixels.size(); ++i) {
    for (int shift : {16, 8, 0}) {
      const double d = static_cast<double>((a.Pixels[i] >> shift) & 0xFF) - ((b.Pixels[i] >> shift) & 0xFF);
      squares += d * d;
    }
  }
  const double mean = squares / (3.0 * static_cast<double>(a.Pixels.size()));
  return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

TEST_F(PictureColours, FourChannelJpegsShowTheirTrueColours) {
  // A picture of smooth ramps and hard edges, in every hue.
  const std::string truth = dir + "truth.ppm";
  {
    std::ofstream out(truth, std::ios::binary);
    out << "P6 96 64 255\n";
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 96; ++x) {
        const bool square = (x / 16 + y / 16) % 2 == 1;
        out.put(static_cast<char>(x * 255 / 95)).put(static_cast<char>(y * 4)).put(static_cast<char>(square ? 220 : 255 - x * 2));
      }
    }
  }
  const PictureRef expected = sdl::DecodePictureFile(Convert("'" + truth + "'", "truth.png"));
  // The RGB JPEG of the same quality is what a four-channel one must match.
  const PictureRef rgb = sdl::DecodePictureFile(Convert("'" + truth + "' -quality 95", "rgb.jpg"));
  const double rgbPsnr = Psnr(*expected, *rgb);
  const struct {
    const char* what;
    std::string arguments;
  } cases[] = {
      // ImageMagick stores CMYK as Adobe YCCK, the samples inverted.
      {"ycck", "-colorspace CMYK -quality 95"},
      {"ycck, chroma halved", "-colorspace CMYK -sampling-factor 2x2 -quality 95"},
      {"ycck, progressive", "-colorspace CMYK -interlace JPEG -quality 95"},
  };
  for (const auto& c : cases) {
    const PictureRef decoded = sdl::DecodePictureFile(Convert("'" + truth + "' " + c.arguments, "cmyk.jpg"));
    EXPECT_FALSE(decoded->HasAlpha) << c.what;
    EXPECT_GT(Psnr(*expected, *decoded), std::min(30.0, rgbPsnr - 6)) << c.what << " (RGB JPEG: " << rgbPsnr << " dB)";
  }
}

// The rule for CMYK without a profile, exactly: (1 - ink) * (1 - black),
// rounded to the nearest level.
TEST(CmykPixels, InkAndBlackRoundToTheNearestLevel) {
  EXPECT_EQ(PixelFromInk(0, 0, 0, 0), MakePixel(255, 255, 255));
  EXPECT_EQ(PixelFromInk(255, 255, 255, 0), MakePixel(0, 0, 0));
  EXPECT_EQ(PixelFromInk(0, 0, 0, 255), MakePixel(0, 0, 0));
  // 200 * 200 / 255 = 156.9, 200 * 128 / 255 = 100.4, 128 * 128 / 255 = 64.25.
  EXPECT_EQ(PixelFromInk(55, 55, 127, 55), MakePixel(157, 157, 100));
  EXPECT_EQ(PixelFromInk(127, 0, 255, 127), MakePixel(64, 128, 0));
}

// Three pixels: opaque red, transparent white, and (where the format has
// partial coverage) blue at coverage 153 of 255.
const char* const kThreePixels =
    "-size 1x1 xc:red xc:'rgba(255,255,255,0)' xc:'rgba(0,0,255,0.6)' +append";

TEST_F(PictureColours, TransparencyShowsTheBackgroundColour) {
  const std::int32_t backColor = 0x804020;  // red 0x20, green 0x40, blue 0x80
  const Pixel back = PixelFromColorRef(backColor);
  const Pixel red = 0xFF0000;
  const Pixel white = 0xFFFFFF;
  const Pixel blueOverBack = MakePixel(13, 26, 204);  // 0.6 * blue + 0.4 * back, rounded
  const Pixel blue = 0x0000FF;
  const struct {
    const char* what;
    std::string options;
    std::string format;  // ImageMagick's name for it
    Pixel expected[3];
  } cases[] = {
      {"png with alpha", "", "PNG32", {red, back, blueOverBack}},
      {"png with a palette and transparency", "-channel A -threshold 50% +channel", "PNG8", {red, back, blue}},
      {"gif transparency", "-channel A -threshold 50% +channel", "GIF", {red, back, blue}},
      {"bmp with an alpha mask", "", "BMP", {red, back, blueOverBack}},
      // Windows draws a 32-bit BMP without an alpha mask opaque: its fourth byte is no alpha.
      {"32-bit bmp without an alpha mask", "-define bmp3:alpha=true", "BMP3", {red, white, blue}},
      {"opaque png", "-alpha off", "PNG24", {red, white, blue}},
  };
  for (const auto& c : cases) {
    const PictureRef picture =
        sdl::DecodePictureFile(Convert(std::string(kThreePixels) + " " + c.options, "t", c.format));
    ASSERT_EQ(picture->Width, 3) << c.what;
    // Drawn over an opaque picture and then twice over itself, as the show
    // draws a slide again over its own buffer: the background colour shows
    // through, never what the surface held, and the second drawing changes nothing.
    Surface surface;
    surface.SetBackColor(backColor);
    surface.Place(0, 0, 5, 1);
    Picture green{5, 1, std::vector<Pixel>(5, 0x00FF00)};
    surface.DrawPicture(green, 0, 0);
    for (int times = 0; times < 2; ++times) surface.DrawPicture(*picture, 1, 0);
    EXPECT_EQ(surface.Image().At(0, 0), 0x00FF00u) << c.what;
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(surface.Image().At(x + 1, 0), c.expected[x]) << c.what << ", pixel " << x;
    }
    EXPECT_EQ(surface.Image().At(4, 0), 0x00FF00u) << c.what;
  }
}

TEST(Compositing, EveryColourAtEveryCoverageOverEveryBackgroundRoundsExactly) {
  // Each channel a different value, so a channel taken from the wrong place shows.
  Picture picture{256, 1, std::vector<Pixel>(256), true};
  Surface surface;
  surface.Place(0, 0, 256, 1);
  int wrong = 0;
  std::string first;
  for (std::uint32_t a = 0; a < 256; ++a) {
    for (std::uint32_t c = 0; c < 256; ++c) picture.Pixels[c] = (a << 24) | MakePixel(c, 255 - c, c ^ 0x5A);
    for (std::uint32_t b = 0; b < 256; ++b) {
      surface.SetBackColor(static_cast<std::int32_t>(b | ((b ^ 0xA5) << 8) | ((255 - b) << 16)));
      surface.DrawPicture(picture, 0, 0);
      const std::uint32_t back[3] = {b, b ^ 0xA5, 255 - b};  // red, green, blue
      for (std::uint32_t c = 0; c < 256; ++c) {
        const std::uint32_t colour[3] = {c, 255 - c, c ^ 0x5A};
        Pixel expected = 0;
        for (int i = 0; i < 3; ++i) {
          // The nearest integer to mix / 255 (never a half: 255 is odd).
          const std::uint32_t mix = colour[i] * a + back[i] * (255 - a);
          expected |= ((2 * mix + 255) / 510) << (16 - 8 * i);
        }
        if (surface.Image().Pixels[c] != expected && wrong++ == 0) {
          first = "a " + std::to_string(a) + ", colour " + std::to_string(c) + ", background " + std::to_string(b);
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "first at " << first;
}

}  // namespace
}  // namespace slidesaver
