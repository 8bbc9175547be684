// The colours a decoded picture puts on a surface, for pictures made by
// ImageMagick: four-channel JPEGs against their RGB truth, and transparency
// of every format composited over the surface's background colour.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/CmykPixels.h"
#include "platform/ShowFailure.h"
#include "platform/Surface.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/decode/PictureFileDecoder.h"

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
  const PictureRef expected = decode::DecodePictureFile(Convert("'" + truth + "'", "truth.png"));
  // The RGB JPEG of the same quality is what a four-channel one must match.
  const PictureRef rgb = decode::DecodePictureFile(Convert("'" + truth + "' -quality 95", "rgb.jpg"));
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
    const PictureRef decoded = decode::DecodePictureFile(Convert("'" + truth + "' " + c.arguments, "cmyk.jpg"));
    EXPECT_FALSE(decoded->HasAlpha) << c.what;
    EXPECT_GT(Psnr(*expected, *decoded), std::min(30.0, rgbPsnr - 6)) << c.what << " (RGB JPEG: " << rgbPsnr << " dB)";
  }
}

// Writes a four-channel JPEG of 16 by 8 pixels with libjpeg itself, quality
// 100 and no subsampling, as Adobe's software does: the samples inverted
// (255 is no ink) and stored as CMYK or as YCCK.
void WriteFourChannelJpeg(const std::string& path, J_COLOR_SPACE stored, const std::uint8_t (*ink)[4], int inks) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  jpeg_stdio_dest(&info, file);
  info.image_width = 16;
  info.image_height = 8;
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, stored);
  jpeg_set_quality(&info, 100, TRUE);
  for (int c = 0; c < 4; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> row(16 * 4);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < 16; ++x) {
      const std::uint8_t* sample = ink[(x / 2 + 8 * static_cast<int>(info.next_scanline) / 4) % inks];
      for (int c = 0; c < 4; ++c) row[static_cast<std::size_t>(x * 4 + c)] = static_cast<std::uint8_t>(255 - sample[c]);
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(file);
}

// Each pixel of a CMYK and of a YCCK JPEG is exactly the players' rule
// applied to the ink that ImageMagick reads from the same file: each colour
// channel's clear part times the black's clear part, over 255, rounded.
TEST_F(PictureColours, FourChannelJpegSamplesBecomeExactlyTheirRgb) {
  const std::uint8_t inks[][4] = {{0, 0, 0, 0},      {255, 255, 255, 255}, {10, 200, 77, 0}, {0, 0, 0, 128},
                                  {128, 64, 32, 16}, {255, 0, 0, 0},       {1, 2, 3, 254},   {200, 150, 100, 50},
                                  // Clear parts whose product is 127 more than a multiple of 255: they
                                  // tell rounding from rounding up.
                                  {254, 128, 0, 128}, {128, 254, 1, 128}, {0, 2, 254, 128}, {3, 83, 170, 2}};
  for (const J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
    SCOPED_TRACE(stored == JCS_CMYK ? "cmyk" : "ycck");
    const std::string path = dir + "four.jpg";
    WriteFourChannelJpeg(path, stored, inks, static_cast<int>(std::size(inks)));
    const std::string raw = dir + "four.cmyk";
    const std::string command = "convert '" + path + "' -depth 8 'cmyk:" + raw + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(raw, std::ios::binary);
    const std::vector<std::uint8_t> ink((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(ink.size(), 16u * 8u * 4u);
    const PictureRef decoded = decode::DecodePictureFile(path);
    ASSERT_EQ(decoded->Width, 16);
    ASSERT_EQ(decoded->Height, 8);
    for (std::size_t i = 0; i < decoded->Pixels.size(); ++i) {
      const std::uint8_t* p = &ink[i * 4];
      const auto channel = [&](int c) { return static_cast<unsigned>(((255 - p[c]) * (255 - p[3]) + 127) / 255); };
      ASSERT_EQ(decoded->Pixels[i], MakePixel(channel(0), channel(1), channel(2))) << "pixel " << i;
    }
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
        decode::DecodePictureFile(Convert(std::string(kThreePixels) + " " + c.options, "t", c.format));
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

// A picture that is partly covering everywhere, with no pixel wholly
// transparent, is a transparent picture all the same.
TEST_F(PictureColours, PartialCoverageWithoutAFullyTransparentPixelIsTransparency) {
  const std::int32_t backColor = 0x804020;
  const struct {
    const char* what;
    std::string format;
  } cases[] = {{"png with alpha", "PNG32"}, {"bmp with an alpha mask", "BMP"}};
  for (const auto& c : cases) {
    const PictureRef picture = decode::DecodePictureFile(
        Convert("-size 1x1 xc:red xc:'rgba(0,0,255,0.6)' xc:'rgba(0,255,0,0.996)' +append", "p", c.format));
    ASSERT_EQ(picture->Width, 3) << c.what;
    EXPECT_TRUE(picture->HasAlpha) << c.what;
    Surface surface;
    surface.SetBackColor(backColor);
    surface.Place(0, 0, 3, 1);
    surface.DrawPicture(*picture, 0, 0);
    EXPECT_EQ(surface.Image().At(0, 0), 0xFF0000u) << c.what;
    EXPECT_EQ(surface.Image().At(1, 0), MakePixel(13, 26, 204)) << c.what << ": blue at 0.6 over the background";
    EXPECT_NE(surface.Image().At(2, 0), 0x00FF00u) << c.what << ": green at 254 of 255 is not opaque";
  }
}

TEST_F(PictureColours, EveryKindOfPngShowsWhatImageMagickReadsOverTheBackground) {
  // Odd sizes, ramps in every channel and coverage, and a few pixels of a
  // colour made transparent where the kind has a transparent colour.
  const std::string grey = "-size 7x5 gradient:gray10-gray90";
  const std::string greyHoles = grey + " -depth 8 -fill gray50 -draw 'point 1,1 point 3,2 point 6,4' -transparent gray50";
  const std::string colour = "-size 7x5 gradient:red-blue";
  const std::string colourAlpha = colour + " \\( -size 7x5 gradient:white-black \\) -compose copy-opacity -composite";
  const struct {
    const char* what;
    std::string arguments;
  } cases[] = {
      {"grey", grey + " -depth 8 -define png:color-type=0 PNG:"},
      {"grey of 2 bits", grey + " -depth 2 -define png:color-type=0 -define png:bit-depth=2 PNG:"},
      {"grey with a transparent colour", greyHoles + " -define png:color-type=0 -define png:bit-depth=8 PNG:"},
      {"16-bit grey with a transparent colour",
       grey + " -depth 16 -fill gray50 -draw 'point 1,1 point 3,2' -transparent gray50 -define png:color-type=0 "
              "-define png:bit-depth=16 PNG:"},
      {"grey with alpha", colourAlpha + " -colorspace Gray -depth 8 -define png:color-type=4 PNG:"},
      {"palette", colour + " -depth 8 -define png:color-type=3 PNG:"},
      {"palette with transparency",
       "-size 1x1 xc:red xc:'rgba(255,255,255,0)' xc:'rgba(0,0,255,0.6)' xc:'rgba(0,128,0,0.2)' +append +repage "
       "-type PaletteAlpha PNG:"},
      {"rgb with a transparent colour",
       colour + " -depth 8 -fill white -draw 'point 3,2 point 0,0' -transparent white -define png:color-type=2 PNG:"},
      {"rgba", colourAlpha + " -depth 8 PNG32:"},
      {"16-bit rgba", colourAlpha + " -depth 16 PNG64:"},
      {"interlaced rgba", colourAlpha + " -depth 8 -interlace PNG PNG32:"},
      {"interlaced grey with a transparent colour",
       greyHoles + " -interlace PNG -define png:color-type=0 -define png:bit-depth=8 PNG:"},
  };
  const std::int32_t backColor = 0x336699;  // red 0x99, green 0x66, blue 0x33
  const std::uint32_t back[3] = {0x99, 0x66, 0x33};
  for (const auto& c : cases) {
    const std::string path = dir + "kind.png";
    const std::string made = "convert " + c.arguments + "'" + path + "'";
    ASSERT_EQ(std::system(made.c_str()), 0) << made;
    // ImageMagick's own reading: 16-bit R, G, B, A, least significant byte
    // first, each rounded to 8 bits below.
    const std::string rgba = dir + "kind.rgba";
    const std::string read = "convert '" + path + "' -depth 16 -endian LSB 'rgba:" + rgba + "'";
    ASSERT_EQ(std::system(read.c_str()), 0) << read;
    std::ifstream in(rgba, std::ios::binary);
    const std::vector<unsigned char> truth((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    const PictureRef picture = decode::DecodePictureFile(path);
    ASSERT_EQ(truth.size(), picture->Pixels.size() * 8) << c.what;
    Surface surface;
    surface.SetBackColor(backColor);
    surface.Place(0, 0, picture->Width, picture->Height);
    surface.Clear();
    surface.DrawPicture(*picture, 0, 0);
    int wrong = 0;
    for (std::size_t i = 0; i < picture->Pixels.size(); ++i) {
      std::uint32_t p[4];
      for (int k = 0; k < 4; ++k) {
        const std::uint32_t sample = truth[8 * i + 2 * k] | (std::uint32_t{truth[8 * i + 2 * k + 1]} << 8);
        p[k] = (sample + 128) / 257;  // the nearest 8-bit value
      }
      Pixel expected = 0;
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t mix = p[k] * p[3] + back[k] * (255u - p[3]);
        expected |= ((2 * mix + 255) / 510) << (16 - 8 * k);
      }
      if (surface.Image().Pixels[i] != expected && wrong++ < 3) {
        ADD_FAILURE() << c.what << ", pixel " << i << ": " << std::hex << surface.Image().Pixels[i] << " for "
                      << expected;
      }
    }
    EXPECT_EQ(wrong, 0) << c.what;
  }
}

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

TEST_F(PictureColours, APngsDamagedColourProfileIsShownWithoutAWord) {
  // ImageMagick's PNG with an iCCP chunk, right after the header, whose
  // profile is no profile: the library warns about it and ignores it.
  std::ifstream in(Convert("-size 3x2 xc:red", "plain.png", "PNG24"), std::ios::binary);
  const std::string plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string body = std::string("iCCPicc\0\0", 9) + "not a profile";
  const auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  const std::string path = dir + "profile.png";
  std::ofstream(path, std::ios::binary) << plain.substr(0, 33) << be32(static_cast<std::uint32_t>(body.size() - 4))
                                        << body << be32(Crc32(body)) << plain.substr(33);
  ::testing::internal::CaptureStderr();
  const PictureRef picture = decode::DecodePictureFile(path);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(picture->At(2, 1), 0xFF0000u);
}

// A PNG broken inside its data is refused in libpng's own words, which say
// what is wrong with it, not in a word of ours alone.
TEST_F(PictureColours, ABrokenPngIsRefusedInTheLibrarysWords) {
  const std::string path = Convert("-size 64x64 plasma:fractal -depth 8", "broken.png", "PNG24");
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::size_t data = bytes.find("IDAT");
  ASSERT_NE(data, std::string::npos);
  for (std::size_t i = data + 8; i < data + 40 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(0x55);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  std::string description;
  try {
    decode::DecodePictureFile(path);
  } catch (const ShowFailure& failure) {
    description = failure.Description();
  }
  ASSERT_FALSE(description.empty()) << "a broken PNG was decoded";
  EXPECT_EQ(description.find("PNG decoding failed"), std::string::npos) << description;
  EXPECT_NE(description.find_first_of("abcdefghijklmnopqrstuvwxyz", description.rfind(':') + 1), std::string::npos)
      << description;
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
