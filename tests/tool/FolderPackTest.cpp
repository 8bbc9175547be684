// Shows made from picture files and folders: pictures prepared for the canvas
// (upright, fitted, converted), packed with `slidesaver-tool pack PICTURES`,
// and checked with the player's own decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <random>

#include <sys/stat.h>
#include <fstream>
#include <iterator>
#include <set>

#include <nlohmann/json.hpp>

#include "FolderShow.h"
#include "MusicCheck.h"
#include "PictureEncoders.h"
#include "PictureMakers.h"
#include "PicturePreparation.h"
#include "ProgressBar.h"
#include "ShowFile.h"
#include "ToolTestSupport.h"
#include "support/TestShows.h"
#include "platform/decode/PictureFileDecoder.h"
#include "show/ShowDataFile.h"

namespace slidesaver::tooltest {
namespace {

using authoring::Fit;
using authoring::PreparationSettings;
using authoring::PreparedPicture;
using authoring::FillRect;
using authoring::Landscape;
using authoring::LinearGradient;
using authoring::SolidPicture;

constexpr Pixel kRed = MakePixel(255, 0, 0);
constexpr Pixel kGreen = MakePixel(0, 255, 0);
constexpr Pixel kBlue = MakePixel(0, 0, 255);
constexpr Pixel kWhite = MakePixel(255, 255, 255);

int Channel(Pixel p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

// Within tolerance on every channel (JPEG and colour conversions move a few levels).
bool Near(Pixel a, Pixel b, int tolerance = 24) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return false;
  }
  return true;
}

bool NearColour(Pixel a, Pixel b) { return Near(a, b); }

std::string Hex(Pixel p) {
  char text[16];
  std::snprintf(text, sizeof text, "#%06X", p);
  return text;
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  const std::string text = ReadFileBytes(path);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

void Shell(const std::string& command) { ASSERT_EQ(std::system((command + " 2>&1").c_str()), 0) << command; }

// An EXIF segment (little-endian TIFF) with the orientation and, if given,
// the date taken, put right after the JPEG's start marker.
std::vector<std::uint8_t> WithExif(std::vector<std::uint8_t> jpeg, int orientation, const std::string& dateTaken = "") {
  std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto u16 = [&](unsigned v) {
    tiff.push_back(static_cast<std::uint8_t>(v));
    tiff.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  const auto u32 = [&](unsigned v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  const bool dated = !dateTaken.empty();
  u16(dated ? 2 : 1);
  u16(0x0112), u16(3), u32(1), u16(static_cast<unsigned>(orientation)), u16(0);
  const unsigned exifIfd = 8 + 2 + 24 + 4;
  if (dated) u16(0x8769), u16(4), u32(1), u32(exifIfd);
  u32(0);
  if (dated) {
    u16(1), u16(0x9003), u16(2), u32(20), u32(exifIfd + 18), u32(0);
    for (char c : dateTaken.substr(0, 19)) tiff.push_back(static_cast<std::uint8_t>(c));
    tiff.push_back(0);
  }
  std::vector<std::uint8_t> segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  const std::size_t length = segment.size() - 2;
  segment[2] = static_cast<std::uint8_t>(length >> 8);
  segment[3] = static_cast<std::uint8_t>(length);
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

class FolderPackTest : public ::testing::Test {
 protected:
  fs::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path path = dir_ / name;
    fs::create_directories(path.parent_path());
    WriteFileBytes(path, bytes);
    return path;
  }

  fs::path Jpeg(const std::string& name, const Picture& picture, int quality = 95) {
    return Write(name, authoring::EncodeJpeg(picture, {quality}));
  }

  // The picture as the player decodes it.
  Picture Decoded(const std::vector<std::uint8_t>& bytes) {
    const fs::path path = dir_ / "decoded.tmp";
    WriteFileBytes(path, bytes);
    const PictureRef picture = decode::DecodePictureFile(path.string());
    fs::remove(path);
    return *picture;
  }

  PreparedPicture Prepare(const fs::path& file, Fit fit, int canvasW, int canvasH, bool upscale = false) {
    PreparationSettings settings;
    settings.canvasWidth = canvasW;
    settings.canvasHeight = canvasH;
    settings.fit = fit;
    settings.upscale = upscale;
    return authoring::PreparePicture(file, settings);
  }

  ToolRun Pack(const std::string& arguments) {
    return RunTool("pack " + arguments + " --out " + Quote(Show().string()));
  }

  ShowData PackedShow() {
    ShowReadResult read = authoring::ReadShowFile(Show());
    EXPECT_TRUE(read.Ok()) << read.Reason;
    return testing::HeldShow(Show(), read.Show);
  }

  fs::path Show() const { return dir_ / "show.scr"; }

  ScratchDir dir_;
};

// The stored picture's pixels, painted so that once turned upright by the
// orientation its top-left quarter is red and its top-right quarter green.
Picture MarkedPicture(int orientation, int storedW, int storedH) {
  Picture picture = SolidPicture(storedW, storedH, kBlue);
  const bool turned = orientation >= 5;
  const int shownW = turned ? storedH : storedW, shownH = turned ? storedW : storedH;
  for (int y = 0; y < storedH; ++y) {
    for (int x = 0; x < storedW; ++x) {
      int dx = x, dy = y;
      switch (orientation) {
        case 2: dx = storedW - 1 - x; break;
        case 3: dx = storedW - 1 - x, dy = storedH - 1 - y; break;
        case 4: dy = storedH - 1 - y; break;
        case 5: dx = y, dy = x; break;
        case 6: dx = storedH - 1 - y, dy = x; break;
        case 7: dx = storedH - 1 - y, dy = storedW - 1 - x; break;
        case 8: dx = y, dy = storedW - 1 - x; break;
        default: break;
      }
      if (dy < shownH / 2) {
        FillRect(picture, x, y, 1, 1, dx < shownW / 2 ? kRed : kGreen);
      }
    }
  }
  return picture;
}

TEST_F(FolderPackTest, EveryExifOrientationEndsUpright) {
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    const fs::path file = Write("o" + std::to_string(orientation) + ".jpg",
                                WithExif(authoring::EncodeJpeg(MarkedPicture(orientation, 64, 32), {95}), orientation));
    const PreparedPicture prepared = Prepare(file, Fit::Contain, 1000, 1000);
    EXPECT_EQ(prepared.kept, orientation == 1);
    const Picture shown = Decoded(prepared.bytes);
    const bool turned = orientation >= 5;
    ASSERT_EQ(shown.Width, turned ? 32 : 64);
    ASSERT_EQ(shown.Height, turned ? 64 : 32);
    EXPECT_PRED2(NearColour, shown.At(2, 2), kRed) << Hex(shown.At(2, 2));
    EXPECT_PRED2(NearColour, shown.At(shown.Width - 3, 2), kGreen) << Hex(shown.At(shown.Width - 3, 2));
    EXPECT_PRED2(NearColour, shown.At(2, shown.Height - 3), kBlue) << Hex(shown.At(2, shown.Height - 3));
  }
}

// Sizes and offsets through the tool: landscape and portrait pictures under
// each fit on a landscape and a portrait canvas (odd sides too), a picture
// larger than the canvas on one side only, and pictures smaller than it:
// cover fills the canvas whatever the picture's size, contain scales up only
// with --upscale.
TEST_F(FolderPackTest, FitsGiveExactSizesAndCentredOffsets) {
  // Bands across: a quarter red at the top, a quarter blue at the bottom, green between.
  const auto banded = [](int w, int h) {
    Picture picture = SolidPicture(w, h, kGreen);
    FillRect(picture, 0, 0, w, h / 4, kRed);
    FillRect(picture, 0, h - h / 4, w, h / 4, kBlue);
    return picture;
  };
  Jpeg("in/landscape.jpg", banded(400, 300));
  Jpeg("in/portrait.jpg", banded(300, 400));
  Write("in/small.png", authoring::EncodePng(SolidPicture(100, 50, kWhite)));
  Write("in/wide.png", authoring::EncodePng(banded(300, 50)));  // wider than the canvas, not as high
  struct Case {
    const char* options;
    const char* file;
    int width, height, offsetX, offsetY;
    int canvasW = 192, canvasH = 108;
  };
  const Case cases[] = {
      {"--fit contain", "landscape.jpg", 144, 108, 24, 0},
      {"--fit contain", "portrait.jpg", 81, 108, 55, 0},
      {"--fit cover", "landscape.jpg", 192, 108, 0, 0},
      {"--fit cover", "portrait.jpg", 192, 108, 0, 0},
      {"--fit none", "landscape.jpg", 400, 300, -104, -96},
      {"--fit contain", "small.png", 100, 50, 46, 29},
      {"--fit cover", "small.png", 192, 108, 0, 0},
      {"--fit contain --upscale", "small.png", 192, 96, 0, 6},
      {"--fit cover --upscale", "small.png", 192, 108, 0, 0},
      {"--fit contain", "wide.png", 192, 32, 0, 38},
      {"--fit cover", "wide.png", 192, 108, 0, 0},
      // A portrait canvas with odd sides.
      {"--fit contain", "landscape.jpg", 107, 80, 0, 55, 107, 191},
      {"--fit contain", "portrait.jpg", 107, 143, 0, 24, 107, 191},
      {"--fit cover", "landscape.jpg", 107, 191, 0, 0, 107, 191},
      {"--fit cover", "portrait.jpg", 107, 191, 0, 0, 107, 191},
      {"--fit contain", "small.png", 100, 50, 3, 70, 107, 191},
      {"--fit cover", "small.png", 107, 191, 0, 0, 107, 191},
      {"--fit cover", "wide.png", 107, 191, 0, 0, 107, 191},
      {"--fit none", "portrait.jpg", 300, 400, -96, -104, 107, 191},
  };
  for (const Case& c : cases) {
    const std::string canvas = std::to_string(c.canvasW) + "x" + std::to_string(c.canvasH);
    SCOPED_TRACE(std::string(c.options) + " " + c.file + " on " + canvas);
    const ToolRun run = Pack(Quote((dir_ / "in" / c.file).string()) + " --canvas " + canvas + " " + c.options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const ShowData show = PackedShow();
    ASSERT_EQ(show.Slides.size(), 1u);
    EXPECT_EQ(show.PictureWidth, c.canvasW);
    EXPECT_EQ(show.PictureHeight, c.canvasH);
    EXPECT_EQ(show.Slides[0].OffsetX, c.offsetX);
    EXPECT_EQ(show.Slides[0].OffsetY, c.offsetY);
    const Picture shown = Decoded(show.Slides[0].FileData.Held());
    EXPECT_EQ(shown.Width, c.width);
    EXPECT_EQ(shown.Height, c.height);
  }
  // Cover cuts the portrait picture's middle out: its red top and blue bottom are gone.
  Pack(Quote((dir_ / "in/portrait.jpg").string()) + " --canvas 192x108 --fit cover");
  const Picture cut = Decoded(PackedShow().Slides[0].FileData.Held());
  for (int y : {0, 54, 107}) EXPECT_PRED2(NearColour, cut.At(96, y), kGreen) << "row " << y << " " << Hex(cut.At(96, y));
}

// Inputs the player cannot show as they are become JPEG (or PNG with alpha)
// with their colours in sRGB.
TEST_F(FolderPackTest, OtherFormatsAndColourSpacesBecomeSrgbPictures) {
  const Pixel colour = MakePixel(200, 60, 40);
  const std::string source = (dir_ / "source.png").string();
  WriteFileBytes(source, authoring::EncodePng(SolidPicture(64, 48, colour)));
  const std::string gradient = (dir_ / "gradient.png").string();
  WriteFileBytes(gradient, authoring::EncodePng(LinearGradient(64, 48, colour, colour)));
  struct Case {
    const char* name;
    std::string make;  // a command that writes dir/name
    int tolerance = 12;
  };
  const auto at = [&](const char* name) { return Quote((dir_ / name).string()); };
  const Case cases[] = {
      {"deep.png", "convert " + Quote(gradient) + " -depth 16 PNG48:" + (dir_ / "deep.png").string()},
      {"phone.heic", "convert " + Quote(source) + " " + at("phone.heic")},
      {"phone.webp", "convert " + Quote(source) + " -quality 95 " + at("phone.webp")},
      {"phone.avif", "convert " + Quote(source) + " -quality 95 " + at("phone.avif")},
      {"scan.tif", "convert " + Quote(source) + " " + at("scan.tif")},
      {"new.jxl", "vips copy " + Quote(source) + " " + at("new.jxl") + "[Q=95]"},
      // The colour stored in Display P3 values, with that profile embedded.
      {"p3.jpg", "vips icc_transform " + Quote(source) + " " + at("p3.jpg") + "[Q=95] p3 --input-profile srgb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shell(c.make);
    const PreparedPicture prepared = Prepare(dir_ / c.name, Fit::Contain, 640, 480);
    EXPECT_FALSE(prepared.kept);
    ASSERT_GE(prepared.bytes.size(), 3u);
    EXPECT_EQ(prepared.bytes[0], 0xFF) << "stored as JPEG";
    const Picture shown = Decoded(prepared.bytes);
    EXPECT_EQ(shown.Width, 64);
    EXPECT_EQ(shown.Height, 48);
    EXPECT_PRED3(Near, shown.At(32, 24), colour, c.tolerance) << Hex(shown.At(32, 24));
  }
  // Without the profile's conversion the P3 file's own values are far off the colour.
  const Picture raw = Decoded(ReadBytes(dir_ / "p3.jpg"));
  EXPECT_FALSE(Near(raw.At(32, 24), colour, 12)) << Hex(raw.At(32, 24));
}

// A CMYK JPEG without a colour profile comes out in the players' own colours
// (their rule for CMYK without a profile), turned and scaled like any other;
// one with a profile is converted through it.
TEST_F(FolderPackTest, CmykInThePlayersColoursUnlessItCarriesAProfile) {
  // Patches: near black, a red and near white, side by side, each 32 wide.
  Picture patches = SolidPicture(96, 48, MakePixel(4, 4, 4));
  FillRect(patches, 32, 0, 32, 48, MakePixel(200, 60, 40));
  FillRect(patches, 64, 0, 32, 48, MakePixel(240, 236, 230));
  const std::string source = (dir_ / "patches.png").string();
  WriteFileBytes(source, authoring::EncodePng(patches));
  Shell("convert " + Quote(source) + " -colorspace CMYK -quality 95 " + Quote((dir_ / "plain.jpg").string()));
  const Picture players = Decoded(ReadBytes(dir_ / "plain.jpg"));
  for (const int canvas : {1000, 24}) {  // as it is, and shrunk on load (to 24 x 12)
    SCOPED_TRACE(canvas);
    const PreparedPicture prepared = Prepare(dir_ / "plain.jpg", Fit::Contain, canvas, canvas);
    EXPECT_FALSE(prepared.kept);
    const Picture shown = Decoded(prepared.bytes);
    ASSERT_EQ(shown.Width, canvas == 1000 ? 96 : 24);
    ASSERT_EQ(shown.Height, canvas == 1000 ? 48 : 12);
    for (const int x : {16, 48, 80}) {
      const Pixel mine = shown.At(x * shown.Width / 96, shown.Height / 2), theirs = players.At(x, 24);
      EXPECT_PRED3(Near, mine, theirs, 3) << "patch at " << x << ": " << Hex(mine) << " against the players' " << Hex(theirs);
    }
  }
  EXPECT_PRED3(Near, players.At(16, 24), MakePixel(4, 4, 4), 3) << Hex(players.At(16, 24));
  // 16 bits a sample (a print TIFF), by the same rule.
  Shell("convert " + Quote(source) + " -colorspace CMYK -depth 16 " + Quote((dir_ / "print.tif").string()));
  const Picture print = Decoded(Prepare(dir_ / "print.tif", Fit::Contain, 1000, 1000).bytes);
  for (const int x : {16, 48, 80}) {
    EXPECT_PRED3(Near, print.At(x, 24), patches.At(x, 24), 3) << "patch at " << x << ": " << Hex(print.At(x, 24));
  }

  // Turned by its orientation like any other picture.
  WriteFileBytes(dir_ / "marked.png", authoring::EncodePng(MarkedPicture(6, 64, 32)));
  Shell("convert " + Quote((dir_ / "marked.png").string()) + " -colorspace CMYK -quality 95 " +
        Quote((dir_ / "marked.jpg").string()));
  Write("turned.jpg", WithExif(ReadBytes(dir_ / "marked.jpg"), 6));
  const Picture turned = Decoded(Prepare(dir_ / "turned.jpg", Fit::Contain, 1000, 1000).bytes);
  ASSERT_EQ(turned.Width, 32);
  ASSERT_EQ(turned.Height, 64);
  EXPECT_PRED2(NearColour, turned.At(2, 2), kRed) << Hex(turned.At(2, 2));
  EXPECT_PRED2(NearColour, turned.At(29, 2), kGreen) << Hex(turned.At(29, 2));
  EXPECT_PRED2(NearColour, turned.At(2, 61), kBlue) << Hex(turned.At(2, 61));

  // With the library's CMYK profile embedded: through the profile, back to the source's colours.
  Shell("vips icc_transform " + Quote(source) + " " + Quote((dir_ / "profiled.jpg").string()) +
        "[Q=95] cmyk --input-profile srgb");
  const Picture profiled = Decoded(Prepare(dir_ / "profiled.jpg", Fit::Contain, 1000, 1000).bytes);
  EXPECT_PRED3(Near, profiled.At(48, 24), MakePixel(200, 60, 40), 12) << Hex(profiled.At(48, 24));
  const Picture plainRule = Decoded(ReadBytes(dir_ / "profiled.jpg"));
  EXPECT_FALSE(Near(plainRule.At(48, 24), MakePixel(200, 60, 40), 12)) << "the profile changes nothing: " << Hex(plainRule.At(48, 24));
}

TEST_F(FolderPackTest, TransparencyIsKeptAsPng) {
  Shell("convert -size 300x200 xc:'rgba(255,0,0,0.5)' " + Quote((dir_ / "glass.png").string()));
  Shell("convert -size 300x200 xc:'rgba(255,0,0,0.5)' -define bmp:format=bmp4 " + Quote((dir_ / "glass.bmp").string()));
  for (const char* name : {"glass.png", "glass.bmp"}) {
    SCOPED_TRACE(name);
    const PreparedPicture prepared = Prepare(dir_ / name, Fit::Contain, 150, 150);
    ASSERT_GT(prepared.bytes.size(), 26u);
    EXPECT_EQ(prepared.bytes[0], 0x89);
    EXPECT_EQ(prepared.bytes[25], 6) << "colour type RGBA";
    EXPECT_EQ(prepared.width, 150);
    EXPECT_EQ(prepared.height, 100);
    const Picture shown = Decoded(prepared.bytes);
    ASSERT_TRUE(shown.HasAlpha);
    EXPECT_NEAR(AlphaOf(shown.At(75, 50)), 128, 2);
    EXPECT_PRED3(Near, shown.At(75, 50) & 0xFFFFFF, kRed, 2) << Hex(shown.At(75, 50));
  }
}

TEST_F(FolderPackTest, PictureThatFitsKeepsItsOwnBytes) {
  const fs::path jpeg = Jpeg("fits.jpg", Landscape(160, 90, 12), 80);
  const fs::path gif = Write("fits.gif", authoring::EncodeGif(Landscape(50, 40, 12)));
  const fs::path bmp = Write("fits.bmp", authoring::EncodeBmp(Landscape(50, 40, 12)));
  for (const fs::path& file : {jpeg, gif, bmp}) {
    // Within the canvas; under cover exactly the canvas, which it fills.
    const int w = file == jpeg ? 160 : 50, h = file == jpeg ? 90 : 40;
    for (Fit fit : {Fit::Contain, Fit::Cover, Fit::None}) {
      SCOPED_TRACE(file.filename().string() + " fit " + std::to_string(static_cast<int>(fit)));
      const PreparedPicture prepared = fit == Fit::Cover ? Prepare(file, fit, w, h) : Prepare(file, fit, 192, 108);
      EXPECT_TRUE(prepared.kept);
      EXPECT_EQ(prepared.bytes, ReadBytes(file));
    }
  }
  // One pixel too wide for the canvas: scaled and encoded again; under cover
  // one pixel short of it: scaled up to fill it.
  EXPECT_FALSE(Prepare(jpeg, Fit::Contain, 159, 108).kept);
  // A BMP (read by the players' own decoder) scaled likewise, to a JPEG;
  // cut by cover on one side only, not kept either.
  const PreparedPicture bmpCut = Prepare(bmp, Fit::Cover, 50, 20);
  EXPECT_FALSE(bmpCut.kept);
  EXPECT_EQ(Decoded(bmpCut.bytes).Height, 20);
  const PreparedPicture bmpScaled = Prepare(bmp, Fit::Contain, 49, 40);
  EXPECT_FALSE(bmpScaled.kept);
  ASSERT_FALSE(bmpScaled.bytes.empty());
  EXPECT_EQ(bmpScaled.bytes[0], 0xFF);
  const Picture bmpShown = Decoded(bmpScaled.bytes);
  EXPECT_EQ(bmpShown.Width, 49);
  EXPECT_EQ(bmpShown.Height, 39);
  // Scaled on one side only (100x1 to 50x1): red, green and blue quarters keep their places.
  Picture strip = SolidPicture(100, 1, kGreen);
  FillRect(strip, 0, 0, 25, 1, kRed);
  FillRect(strip, 75, 0, 25, 1, kBlue);
  const Picture halved = Decoded(Prepare(Write("strip.bmp", authoring::EncodeBmp(strip)), Fit::Contain, 50, 50).bytes);
  ASSERT_EQ(halved.Width, 50);
  ASSERT_EQ(halved.Height, 1);
  EXPECT_PRED2(NearColour, halved.At(3, 0), kRed) << Hex(halved.At(3, 0));
  EXPECT_PRED2(NearColour, halved.At(46, 0), kBlue) << Hex(halved.At(46, 0));
  const Picture bmpSource = Decoded(ReadBytes(bmp));
  EXPECT_PRED3(Near, bmpShown.At(24, 20), bmpSource.At(25, 20), 40) << Hex(bmpShown.At(24, 20));
  const PreparedPicture filled = Prepare(jpeg, Fit::Cover, 161, 90);
  EXPECT_FALSE(filled.kept);
  EXPECT_EQ(filled.width, 161);
  EXPECT_EQ(filled.height, 90);
}

TEST_F(FolderPackTest, PanoramaBeyondThePlayersLimitIsScaledOrRefused) {
  const fs::path wide = Write("wide.png", authoring::EncodePng(SolidPicture(16385, 4, kBlue)));
  const PreparedPicture contained = Prepare(wide, Fit::Contain, 1920, 1080);
  EXPECT_EQ(contained.width, 1920);
  EXPECT_EQ(contained.height, 1);  // 4 * 1920 / 16385, at least 1
  try {
    Prepare(wide, Fit::None, 1920, 1080);
    ADD_FAILURE() << "a 16385-pixel picture stored as it is";
  } catch (const authoring::AuthoringError& e) {
    EXPECT_NE(std::string(e.what()).find(wide.string() + ": 16385x4 pixels is more than the players show"),
              std::string::npos)
        << e.what();
  }
}

TEST_F(FolderPackTest, BrokenFileIsNamedAndNothingIsWritten) {
  Jpeg("in/a.jpg", SolidPicture(20, 20, kRed));
  Write("in/b.jpg", std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
  std::vector<std::uint8_t> cut = authoring::EncodeJpeg(Landscape(200, 100, 12), {90});
  cut.resize(cut.size() / 2);
  Write("in/c.jpg", cut);
  for (const char* bad : {"b.jpg", "c.jpg"}) {
    SCOPED_TRACE(bad);
    const ToolRun run = Pack(Quote((dir_ / "in/a.jpg").string()) + " " + Quote((dir_ / "in" / bad).string()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.rfind("slidesaver-tool: " + (dir_ / "in" / bad).string() + ": cannot read this picture: ", 0), 0u)
        << run.err;
    EXPECT_EQ(run.err.find("is not"), std::string::npos)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(Show()));
    EXPECT_EQ(ListDirectory(dir_.Path()), std::vector<std::string>{"in"});
  }
  // Slides already written when a later picture fails: an earlier show stays as it was.
  WriteFileBytes(Show(), std::string("an earlier show"));
  EXPECT_EQ(Pack(Quote((dir_ / "in/a.jpg").string()) + " " + Quote((dir_ / "in/c.jpg").string()) + " --sort none").exitCode, 1);
  EXPECT_EQ(ReadFileBytes(Show()), "an earlier show");
  EXPECT_EQ(ListDirectory(dir_.Path()), (std::vector<std::string>{"in", "show.scr"}));
  fs::remove(Show());
  // An output that is one of the inputs is refused before anything is written.
  const std::string photo = ReadFileBytes(dir_ / "in/a.jpg");
  const ToolRun over = RunTool("pack " + Quote((dir_ / "in").string()) + " --skip-bad --out " +
                               Quote((dir_ / "in/./a.jpg").string()));
  EXPECT_EQ(over.exitCode, 1);
  EXPECT_NE(over.err.find("is the same file as the input"), std::string::npos) << over.err;
  EXPECT_EQ(ReadFileBytes(dir_ / "in/a.jpg"), photo);
  // --skip-bad packs the rest and says what it left out.
  const ToolRun skipped = Pack(Quote((dir_ / "in").string()) + " --skip-bad");
  ASSERT_EQ(skipped.exitCode, 0) << skipped.err;
  EXPECT_EQ(std::count(skipped.err.begin(), skipped.err.end(), '\n'), 2) << skipped.err;
  EXPECT_NE(skipped.err.find("warning: " + (dir_ / "in/b.jpg").string()), std::string::npos) << skipped.err;
  EXPECT_EQ(PackedShow().Slides.size(), 1u);
}

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<std::uint8_t>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string BigEndian(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A PNG that declares the size and holds only a few rows' worth of data.
std::vector<std::uint8_t> PngDeclaring(std::uint32_t width, std::uint32_t height) {
  const auto chunk = [](const std::string& type, const std::string& data) {
    return BigEndian(static_cast<std::uint32_t>(data.size())) + type + data + BigEndian(Crc32(type + data));
  };
  const std::string ihdr = BigEndian(width) + BigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5);
  const std::string idat("\x78\x01\x01\x04\x00\xFB\xFF\x00\x00\x00\x00\x00\x04\x00\x01", 15);  // a stored block of 4 zeros
  const std::string png = "\x89PNG\r\n\x1A\n" + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", "");
  return std::vector<std::uint8_t>(png.begin(), png.end());
}

// An 8x8 JPEG whose frame header declares another size.
std::vector<std::uint8_t> JpegDeclaring(std::uint16_t width, std::uint16_t height) {
  std::vector<std::uint8_t> jpeg = authoring::EncodeJpeg(SolidPicture(8, 8, kRed), {90});
  for (std::size_t at = 2; at + 9 < jpeg.size();) {
    if (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC2) {
      jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8), jpeg[at + 6] = static_cast<std::uint8_t>(height);
      jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8), jpeg[at + 8] = static_cast<std::uint8_t>(width);
      return jpeg;
    }
    at += 2 + ((jpeg[at + 2] << 8) | jpeg[at + 3]);
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

std::vector<std::uint8_t> Noise(std::string head, std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  while (head.size() < size) head.push_back(static_cast<char>(random()));
  return std::vector<std::uint8_t>(head.begin(), head.end());
}

// Files that are not pictures of the formats pack reads, whatever their
// names, and pictures that declare more than they hold: each is refused from
// its header or by its own decoder with its own message, alone and among
// others prepared at once with --skip-bad (whose warnings are each file's own).
TEST_F(FolderPackTest, HostileAndBrokenFilesAreRefusedEachWithItsOwnMessage) {
  const auto at = [&](const std::string& name) { return Quote((dir_ / "in" / name).string()); };
  fs::create_directories(dir_ / "in");
  Shell("convert -size 300x200 plasma: -quality 90 " + at("photo.jpg"));
  Shell("convert -size 4x4 xc:red " + at("ppm-as.jpg").insert(1, "ppm:"));
  Shell("convert -size 4x4 xc:red " + at("fits-as.png").insert(1, "fits:"));
  Shell("convert -size 4x4 xc:red " + at("j2k-as.jpg").insert(1, "jp2:"));
  Shell("convert -size 300x200 plasma: " + at("whole.png") + " && head -c 3000 " + at("whole.png") + " > " +
        at("cut.png") + " && rm " + at("whole.png"));
  Shell("convert -size 300x200 plasma: -quality 90 " + at("whole.webp") + " && head -c 1500 " + at("whole.webp") +
        " > " + at("cut.webp") + " && rm " + at("whole.webp"));
  // Deflated strips overwritten in their middle.
  Shell("convert -size 300x200 plasma: -compress zip " + at("scan.tif"));
  std::vector<std::uint8_t> tiff = ReadBytes(dir_ / "in/scan.tif");
  for (std::size_t i = 100; i < tiff.size() / 2; ++i) tiff[i] = static_cast<std::uint8_t>(i * 7);
  Write("in/scan.tif", tiff);
  const std::string pdf = "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n";
  Write("in/doc-as.jpg", std::vector<std::uint8_t>(pdf.begin(), pdf.end()));
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000000" height="1000000"><rect width="9" height="9"/></svg>)";
  Write("in/svg-as.png", std::vector<std::uint8_t>(svg.begin(), svg.end()));
  Write("in/huge.png", PngDeclaring(100000, 100000));
  Write("in/fill16000.jpg", JpegDeclaring(16000, 16000));
  Write("in/fill65500.jpg", JpegDeclaring(65500, 65500));
  Write("in/rand.heic", Noise(std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24), 2000, 1));
  Write("in/rand.jxl", Noise("\xFF\x0A", 2000, 2));

  const std::string fillBytes = std::to_string(fs::file_size(dir_ / "in/fill16000.jpg"));
  const std::string formats = "not one of the formats pack reads (JPEG, PNG, GIF, BMP, WebP, HEIC/HEIF, AVIF, TIFF, JPEG XL)";
  struct Case {
    const char* name;
    std::string message;  // after "cannot read this picture: "
  };
  const Case cases[] = {
      {"ppm-as.jpg", "a PPM/PGM/PFM picture, " + formats},
      {"fits-as.png", "a FITS image, " + formats},
      {"j2k-as.jpg", "a JPEG 2000 picture, " + formats},
      {"doc-as.jpg", "a PDF document, " + formats},
      {"svg-as.png", "an SVG drawing, " + formats},
      {"huge.png", "it declares 100000x100000 pixels, more than pack reads (536870912 in all)"},
      {"fill16000.jpg", "its " + fillBytes + " bytes cannot hold the 16000x16000 pixels its header declares (a damaged picture)"},
      {"fill65500.jpg", "its " + fillBytes + " bytes cannot hold the 65500x65500 pixels its header declares (a damaged picture)"},
      // The decoders' own words.
      {"cut.png", "vipspng: libpng read error"},
      {"cut.webp", "webp: unable to parse image"},
      {"scan.tif", "ZIPDecode: Decoding error"},
      {"rand.heic", "bad seek"},
      {"rand.jxl", "jxlload: error"},
  };
  std::map<std::string, std::string> alone;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = Pack(at(c.name));
    EXPECT_EQ(run.exitCode, 1);
    const std::string expected = "slidesaver-tool: " + (dir_ / "in" / c.name).string() + ": cannot read this picture: " + c.message;
    const std::size_t line = run.err.find("slidesaver-tool: ");  // libjxl prints its own lines before
    ASSERT_NE(line, std::string::npos) << run.err;
    EXPECT_EQ(run.err.substr(line, expected.size()), expected) << run.err;
    alone[c.name] = run.err.substr(line, run.err.find('\n', line) - line);
  }
  // All at once: each warning is the file's own message.
  const ToolRun all = Pack(Quote((dir_ / "in").string()) + " --skip-bad");
  ASSERT_EQ(all.exitCode, 0) << all.err;
  EXPECT_EQ(PackedShow().Slides.size(), 1u);
  for (const Case& c : cases) {
    const std::string warning = "slidesaver-tool: warning: " + alone[c.name].substr(17) + "; left out\n";
    EXPECT_NE(all.err.find(warning), std::string::npos) << "expected " << warning << "in\n" << all.err;
  }
}

// The bounds at their edges: 2^29 pixels declared passes the header (and
// reaches the decoder), one row more does not; a JPEG of S bytes may declare
// 64 S blocks of 8x8 pixels, not 64 (S + 1); a JPEG coded arithmetically has
// no such floor.
TEST_F(FolderPackTest, SizeAndDataBoundsAtTheirEdges) {
  const auto refusal = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path file = Write(name, bytes);
    try {
      Prepare(file, Fit::Contain, 64, 64);
    } catch (const authoring::AuthoringError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(refusal("limit.png", PngDeclaring(32768, 16384)).find("more than pack reads"), std::string::npos);
  EXPECT_NE(refusal("beyond.png", PngDeclaring(32768, 16385)).find("32768x16385 pixels, more than pack reads"),
            std::string::npos);
  const std::size_t s = JpegDeclaring(8, 8).size();
  const auto height = [](std::size_t blocks) { return static_cast<std::uint16_t>(8 * blocks); };
  EXPECT_EQ(refusal("enough.jpg", JpegDeclaring(511, height(s))).find("cannot hold"), std::string::npos);
  EXPECT_NE(refusal("short.jpg", JpegDeclaring(511, height(s + 1))).find("cannot hold the 511x"), std::string::npos);
  std::vector<std::uint8_t> arithmetic = JpegDeclaring(16000, 16000);
  for (std::size_t at = 2; at + 1 < arithmetic.size(); at += 2 + ((arithmetic[at + 2] << 8) | arithmetic[at + 3])) {
    if (arithmetic[at + 1] == 0xC0) {
      arithmetic[at + 1] = 0xC9;
      break;
    }
  }
  EXPECT_EQ(refusal("arithmetic.jpg", arithmetic).find("cannot hold"), std::string::npos);
}

// An input that is neither a picture file nor a folder says what it is.
TEST_F(FolderPackTest, InputThatIsNeitherFileNorFolderSaysWhatItIs) {
  const fs::path fifo = dir_ / "pipe.jpg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    fs::path input;
    const char* what;
  };
  const Case cases[] = {
      {fifo, "a named pipe (FIFO), not a picture file or folder"},
      {"/dev/null", "a device, not a picture file or folder"},
      {dir_ / "missing.jpg", "no such file or folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.string());
    const ToolRun run = Pack(Quote(c.input.string()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "slidesaver-tool: " + c.input.string() + ": " + c.what + "\n");
  }
  EXPECT_FALSE(fs::exists(Show()));
}

// Each slide is stored under its picture's own name, made plain and unique
// (letter case aside) with the extension its stored format needs; a picture of
// the same bytes as an earlier one is folded into it; the names do not move
// when a picture is left out. The success line counts both.
TEST_F(FolderPackTest, SlidesAreNamedAfterTheirPictures) {
  const fs::path camera = Jpeg("in/IMG_0001.JPG", SolidPicture(20, 20, kRed));
  fs::copy_file(camera, dir_ / "in/copy of IMG_0001.jpg");
  Jpeg("in/sub/IMG_0001.jpg", SolidPicture(20, 20, kGreen));
  Write("in/shot.png", authoring::EncodePng(SolidPicture(400, 300, kBlue)));  // scaled: stored as JPEG
  Shell("convert -size 400x300 xc:'rgba(255,0,0,0.5)' " + Quote((dir_ / "in/glass.png").string()));  // stays PNG
  Write("in/scan.tiff", authoring::EncodePng(SolidPicture(30, 30, kWhite)));  // a PNG whatever its name says
  Write("in/bad.jpg", std::vector<std::uint8_t>{'n', 'o', 't'});
  Jpeg("in/CON.jpg", SolidPicture(20, 21, kRed));
  Jpeg("in/com1.x.jpeg", SolidPicture(20, 22, kRed));
  Jpeg("in/a:b*c?\\\"<|>.jpg", SolidPicture(20, 23, kRed));
  Jpeg("in/end. .jpg", SolidPicture(20, 24, kRed));
  Jpeg("in/shot-2.jpg", SolidPicture(20, 25, kRed));
  Write("in/flag.picture", authoring::EncodeGif(SolidPicture(20, 26, kRed)));  // named on the command line
  Write("in/old.img", authoring::EncodeBmp(SolidPicture(20, 27, kRed)));
  struct Case {
    const char* picture;
    const char* stored;  // nothing: no slide
  };
  const Case cases[] = {
      {"IMG_0001.JPG", "IMG_0001.JPG"},
      {"copy of IMG_0001.jpg", nullptr},  // the same bytes
      {"sub/IMG_0001.jpg", "IMG_0001-2.jpg"},
      {"shot.png", "shot.jpg"},
      {"glass.png", "glass.png"},
      {"bad.jpg", nullptr},  // left out
      {"scan.tiff", "scan.png"},
      {"CON.jpg", "_CON.jpg"},
      {"com1.x.jpeg", "_com1.x.jpeg"},
      {"a:b*c?\\\"<|>.jpg", "a_b_c______.jpg"},
      {"end. .jpg", "end. .jpg"},
      {"shot-2.jpg", "shot-2.jpg"},
      {"flag.picture", "flag.gif"},
      {"old.img", "old.bmp"},
  };
  std::string files;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    files += " " + Quote((dir_ / "in" / c.picture).string());
    if (c.stored != nullptr) expected.push_back(c.stored);
  }
  const ToolRun run = Pack(files + " --sort none --skip-bad --canvas 200x150");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "packed 12 slides (1 duplicate folded, 1 picture left out) onto the Linux player: " +
                         Show().string() + "\n");
  const ShowData show = PackedShow();
  EXPECT_EQ(show.SlideCount, 12);
  std::vector<std::string> names;
  for (const SlideInfo& slide : show.Slides) names.push_back(slide.FileName);
  EXPECT_EQ(names, expected);

  // Without a picture left out or folded, the line has no notes; with music it names it.
  Jpeg("tune.mid", SolidPicture(4, 4, kRed));
  WriteFileBytes(dir_ / "tune.mid", std::string("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\0\0\0\4\0\xFF\x2F\0", 26));
  const ToolRun plain = Pack(Quote(camera.string()) + " " + Quote((dir_ / "in/shot.png").string()) + " --music " +
                             Quote((dir_ / "tune.mid").string()));
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.out, "packed 2 slides with the music tune.mid onto the Linux player: " + Show().string() + "\n");
  const ToolRun folded = Pack(Quote(camera.string()) + " " + Quote((dir_ / "in/copy of IMG_0001.jpg").string()) +
                              " " + Quote((dir_ / "in/sub/IMG_0001.jpg").string()) + " " +
                              Quote((dir_ / "in/glass.png").string()) + " " + Quote(camera.string()));
  ASSERT_EQ(folded.exitCode, 0) << folded.err;
  EXPECT_EQ(folded.out, "packed 3 slides (1 duplicate folded) onto the Linux player: " + Show().string() + "\n");
  EXPECT_EQ(PackedShow().Slides.size(), 3u);

  // A manifest's slides stay, the second file of the same bytes stored once under the first's name.
  WriteFileBytes(dir_ / "in/show.json", std::string(R"({"canvas": {"width": 64, "height": 48}, "slides": [
    {"picture": "IMG_0001.JPG", "time": 1}, {"picture": "copy of IMG_0001.jpg", "time": 1},
    {"picture": "sub/IMG_0001.jpg", "name": "other.jpg", "time": 1}]})"));
  ASSERT_EQ(Pack(Quote((dir_ / "in/show.json").string())).exitCode, 0);
  const ShowData manifest = PackedShow();
  ASSERT_EQ(manifest.Slides.size(), 3u);
  EXPECT_EQ(manifest.Slides[1].FileName, "IMG_0001.JPG");
  EXPECT_EQ(manifest.Slides[1].FileData, std::vector<std::uint8_t>{0});
  EXPECT_EQ(manifest.Slides[2].FileData, ReadBytes(dir_ / "in/sub/IMG_0001.jpg"));
}

// The memory a batch reckons for a picture: a JPEG shrinks on load, a PNG
// gives every pixel; either at least the stored picture's own pixels.
TEST_F(FolderPackTest, PreparationMemoryFollowsTheLoadersPixels) {
  const fs::path jpeg = Jpeg("big.jpg", SolidPicture(400, 300, kRed));
  const fs::path png = Write("big.png", authoring::EncodePng(SolidPicture(400, 300, kRed)));
  const fs::path small = Jpeg("small.jpg", SolidPicture(40, 30, kRed));
  PreparationSettings canvas;
  canvas.canvasWidth = 192;
  canvas.canvasHeight = 108;
  const std::uint64_t stored = 144 * 108 * 4;
  const std::uint64_t jpegMemory = authoring::PreparationMemory(jpeg, canvas);
  const std::uint64_t pngMemory = authoring::PreparationMemory(png, canvas);
  EXPECT_GE(pngMemory, 400u * 300 * 3 + stored);
  EXPECT_GT(jpegMemory, stored);
  EXPECT_LE(jpegMemory, 2u * 200 * 150 * 3 + stored) << "shrunk by 2 on load";
  EXPECT_LT(authoring::PreparationMemory(small, canvas), jpegMemory / 10);
  EXPECT_THROW(authoring::PreparationMemory(Write("not.jpg", {'x'}), canvas), authoring::AuthoringError);
}

TEST(StoredPictureNameTest, UniqueWhateverTheLetterCase) {
  const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF};
  std::set<std::string> taken{"bgm.mid"};
  struct Case {
    const char* source;
    const char* stored;
  };
  const Case cases[] = {
      {"a/Photo.JPG", "Photo.JPG"}, {"b/photo.jpg", "photo-2.jpg"}, {"c/PHOTO.jpeg", "PHOTO.jpeg"},
      {"d/photo-2.JPG", "photo-2-2.JPG"}, {"e/photo.jpg", "photo-3.jpg"}, {"f/bgm.mid", "bgm.jpg"},
      {"g/.hidden", ".hidden.jpg"}, {"h/nul", "_nul.jpg"}, {"i/LPT\xC2\xB9.jpg", "_LPT\xC2\xB9.jpg"},
      {"j/COM10.jpg", "COM10.jpg"}, {"k/auxiliary.jpg", "auxiliary.jpg"}, {"l/con .jpg", "_con .jpg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(authoring::StoredPictureName(c.source, jpeg, taken), c.stored) << c.source;
  }
}

// libpng's complaints about a damaged side chunk (like its "iCCP: known
// incorrect sRGB profile") are the image library's business, not the user's.
TEST_F(FolderPackTest, LibraryWarningsStayOffTheTerminal) {
  std::vector<std::uint8_t> png = authoring::EncodePng(Landscape(64, 48, 12));
  const std::string text = "tEXt" + std::string("Comment\0hello", 13);
  std::vector<std::uint8_t> chunk = {0, 0, 0, 13};
  chunk.insert(chunk.end(), text.begin(), text.end());
  chunk.insert(chunk.end(), {0xDE, 0xAD, 0xBE, 0xEF});  // a wrong CRC
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());  // after the signature and IHDR
  Write("noisy.png", png);
  for (const char* canvas : {"640x480", "32x24"}) {  // kept, and scaled
    SCOPED_TRACE(canvas);
    const ToolRun run = Pack(Quote((dir_ / "noisy.png").string()) + " --canvas " + canvas);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
  }  // A manifest's picture stored as it is is checked as quietly.
  WriteFileBytes(dir_ / "show.json", std::string(R"({"canvas": {"width": 64, "height": 48},
                                                "slides": [{"picture": "noisy.png", "time": 1}]})"));
  const ToolRun manifest = Pack(Quote((dir_ / "show.json").string()));
  EXPECT_EQ(manifest.exitCode, 0) << manifest.err;
  EXPECT_EQ(manifest.err, "");
}

TEST_F(FolderPackTest, FolderOrderByNameAndByDate) {
  const auto dated = [&](const std::string& name, Pixel colour, const std::string& date) {
    const std::vector<std::uint8_t> jpeg = authoring::EncodeJpeg(SolidPicture(8, 8, colour), {95});
    Write("in/" + name, date.empty() ? jpeg : WithExif(jpeg, 1, date));
  };
  dated("img10.jpg", kRed, "2023:05:01 10:00:00");
  dated("img9.jpg", kGreen, "2023:05:01 09:59:59");
  dated("IMG2.jpg", kBlue, "");  // no date taken: its file time, made later than the others
  Write("in/.hidden.jpg", authoring::EncodeJpeg(SolidPicture(8, 8, kWhite), {95}));
  Write("in/notes.txt", std::vector<std::uint8_t>{'x'});
  fs::last_write_time(dir_ / "in/IMG2.jpg", fs::file_time_type::clock::now());
  // A name beyond ASCII comes after the Latin ones, in any locale.
  dated("富士山の夜.jpg", kWhite, "");
  fs::last_write_time(dir_ / "in/富士山の夜.jpg", fs::file_time_type::clock::now() - std::chrono::hours(1));
  // Of other bytes than the white above, so that it is not folded into it.
  Write("in/sub/img1.jpg", authoring::EncodeJpeg(SolidPicture(8, 8, kWhite), {90}));

  const auto colours = [&](const std::string& options, const std::string& inputs = "in") {
    std::string quoted;
    for (std::size_t at = 0; at < inputs.size();) {
      const std::size_t end = std::min(inputs.find(' ', at), inputs.size());
      quoted += " " + Quote((dir_ / inputs.substr(at, end - at)).string());
      at = end + 1;
    }
    const ToolRun run = Pack(quoted + " " + options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> names;
    for (const SlideInfo& slide : PackedShow().Slides) {
      const Pixel p = Decoded(slide.FileData.Held()).At(4, 4);
      names.push_back(Near(p, kRed) ? "red" : Near(p, kGreen) ? "green" : Near(p, kBlue) ? "blue" : "white");
    }
    return names;
  };
  EXPECT_EQ(colours(""), (std::vector<std::string>{"blue", "green", "red", "white"}));
  EXPECT_EQ(colours("--sort date"), (std::vector<std::string>{"green", "red", "white", "blue"}));
  EXPECT_EQ(colours("--recursive"), (std::vector<std::string>{"white", "blue", "green", "red", "white"}));
  EXPECT_EQ(colours("--sort none", "in/img9.jpg in/IMG2.jpg"), (std::vector<std::string>{"green", "blue"}));
  EXPECT_EQ(colours("", "in/img9.jpg in/IMG2.jpg"), (std::vector<std::string>{"blue", "green"}));
}

TEST_F(FolderPackTest, OptionsGiveTheShowsHeaderAndTransitions) {
  // Of twelve colours: pictures of the same bytes would be one slide.
  for (int i = 0; i < 12; ++i) Jpeg("in/" + std::to_string(i) + ".jpg", SolidPicture(8, 8, MakePixel(20 * i, 0, 0)));
  ASSERT_EQ(Pack(Quote((dir_ / "in").string()) + " --time 1234 --background '#102030'").exitCode, 0);
  ShowData show = PackedShow();
  ASSERT_EQ(show.SlideCount, 12);
  EXPECT_EQ(show.BackColor, 0x302010);
  EXPECT_EQ(show.PictureWidth, 1920);
  EXPECT_EQ(show.PictureHeight, 1080);
  EXPECT_EQ(show.BgmFileName, "");
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(show.Slides[i].ShowTime, 1234);
    EXPECT_EQ(show.Slides[i].EffectNo, 1 + i % 10) << "cycle, slide " << i;
  }
  ASSERT_EQ(Pack(Quote((dir_ / "in").string()) + " --transition blinds").exitCode, 0);
  for (const SlideInfo& slide : PackedShow().Slides) EXPECT_EQ(slide.EffectNo, 4);

  const auto randomCodes = [&](const std::string& seed) {
    EXPECT_EQ(Pack(Quote((dir_ / "in").string()) + " --transition random --seed " + seed).exitCode, 0);
    std::vector<std::int32_t> codes;
    for (const SlideInfo& slide : PackedShow().Slides) codes.push_back(slide.EffectNo);
    return codes;
  };
  const std::vector<std::int32_t> first = randomCodes("7");
  EXPECT_EQ(randomCodes("7"), first);
  EXPECT_NE(randomCodes("8"), first);
  for (std::int32_t code : first) EXPECT_TRUE(code >= 1 && code <= 10) << code;

  const ToolRun unknown = Pack(Quote((dir_ / "in").string()) + " --transition sparkle");
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.err.find("unknown transition \"sparkle\""), std::string::npos) << unknown.err;
}

TEST_F(FolderPackTest, MusicMustBeAStandardMidiFile) {
  // Format 0, one track: a note on and off, end of track.
  const std::string track = std::string("\x00\x90\x3C\x60\x60\x3C\x00\x00\xFF\x2F\x00", 11);
  const auto midi = [](unsigned division, const std::string& events) {
    std::string file = std::string("MThd\0\0\0\6\0\0\0\1", 12) + char(division >> 8) + char(division & 0xFF);
    file += std::string("MTrk\0\0\0", 7) + char(events.size()) + events;
    return std::vector<std::uint8_t>(file.begin(), file.end());
  };
  EXPECT_TRUE(authoring::CheckMusic(midi(480, track), "m").empty());
  const auto smpte = authoring::CheckMusic(midi(0xE728, track), "m");
  ASSERT_EQ(smpte.size(), 1u);
  EXPECT_NE(smpte[0].find("SMPTE"), std::string::npos);
  EXPECT_NE(smpte[0].find("silent"), std::string::npos) << smpte[0];
  // Running status that goes on after a meta event, as in many real files.
  EXPECT_TRUE(authoring::CheckMusic(midi(480, std::string("\x00\x90\x3C\x60\x00\xFF\x01\x01x\x60\x3C\x00\x00\xFF\x2F\x00", 16)), "m")
                  .empty());
  const auto escape = authoring::CheckMusic(midi(480, std::string("\x00\xF7\x02\xF3\x01", 5) + track), "m");
  ASSERT_EQ(escape.size(), 1u);
  EXPECT_NE(escape[0].find("F7"), std::string::npos);
  // What follows the end-of-track event is not read, by the check as by the player.
  EXPECT_TRUE(authoring::CheckMusic(midi(480, track + "\x99\x99"), "m").empty());

  // Refused with what is wrong and where: the track and the byte (the
  // track's events begin at byte 22).
  struct Refused {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  const Refused refused[] = {
      {"empty", {}, "m: not a standard MIDI file"},
      {"a JPEG", authoring::EncodeJpeg(SolidPicture(8, 8, kRed)), "m: not a standard MIDI file"},
      {"a track cut short", [&] { auto m = midi(480, track); m.resize(m.size() - 3); return m; }(),
       "m: MIDI track 1, byte 14: "},
      {"an event without status", midi(480, std::string("\x00\x3C\x60\xFF\x2F\x00", 6)), "m: MIDI track 1, byte 23: "},
      {"a track without its end", midi(480, track.substr(0, 8)), "m: MIDI track 1, byte 29: "},
      {"a data byte with its top bit set", midi(480, std::string("\x00\x90\xBC\x60\x00\xFF\x2F\x00", 8)),
       "m: MIDI track 1, byte 24: "},
      {"format 3", [&] { auto m = midi(480, track); m[9] = 3; return m; }(), "m: MIDI header, byte 8: "},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    try {
      authoring::CheckMusic(r.bytes, "m");
      ADD_FAILURE() << "accepted";
    } catch (const authoring::AuthoringError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(r.message, 0), 0u) << error.what();
    }
  }

  // Through the tool, for folders and manifests alike.
  Jpeg("a.jpg", SolidPicture(8, 8, kRed));
  Write("fake.mid", authoring::EncodeJpeg(SolidPicture(8, 8, kRed)));
  Write("smpte.mid", midi(0xE728, track));
  const ToolRun fake = Pack(Quote((dir_ / "a.jpg").string()) + " --music " + Quote((dir_ / "fake.mid").string()));
  EXPECT_EQ(fake.exitCode, 1);
  EXPECT_NE(fake.err.find("fake.mid: not a standard MIDI file"), std::string::npos) << fake.err;
  EXPECT_FALSE(fs::exists(Show()));
  WriteFileBytes(dir_ / "show.json", std::string(R"({"canvas": {"width": 8, "height": 8}, "music": "fake.mid",
                                                "slides": [{"picture": "a.jpg", "time": 1}]})"));
  EXPECT_EQ(Pack(Quote((dir_ / "show.json").string())).exitCode, 1);
  EXPECT_FALSE(fs::exists(Show()));
  const ToolRun warned = Pack(Quote((dir_ / "a.jpg").string()) + " --music " + Quote((dir_ / "smpte.mid").string()));
  EXPECT_EQ(warned.exitCode, 0) << warned.err;
  EXPECT_NE(warned.err.find("warning: " + (dir_ / "smpte.mid").string() + ": SMPTE"), std::string::npos) << warned.err;
  EXPECT_EQ(PackedShow().BgmFileData, midi(0xE728, track));

  // A real tune that goes on in running status after meta events is packed
  // as it is.
  const fs::path real = "/usr/share/games/dink/dink/Sound/104.mid";
  ASSERT_TRUE(fs::exists(real)) << "freedink-data (scripts/debian-packages.txt) is not installed";
  const ToolRun packed = Pack(Quote((dir_ / "a.jpg").string()) + " --music " + Quote(real.string()));
  EXPECT_EQ(packed.exitCode, 0) << packed.err;
  EXPECT_EQ(packed.err.find("warning"), std::string::npos) << packed.err;
  std::ifstream in(real, std::ios::binary);
  EXPECT_EQ(PackedShow().BgmFileData, std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
}

TEST_F(FolderPackTest, ManifestFitTopLevelAndPerSlide) {
  Jpeg("big.jpg", SolidPicture(400, 300, kRed));
  WriteFileBytes(dir_ / "show.json", std::string(R"({"canvas": {"width": 200, "height": 100}, "fit": "contain",
    "slides": [{"picture": "big.jpg", "time": 1},
               {"picture": "big.jpg", "name": "cut.jpg", "fit": "cover", "time": 1},
               {"picture": "big.jpg", "time": 1}]})"));
  const ToolRun run = Pack(Quote((dir_ / "show.json").string()));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const ShowData show = PackedShow();
  ASSERT_EQ(show.Slides.size(), 3u);
  EXPECT_EQ(Decoded(show.Slides[0].FileData.Held()).Width, 133);
  EXPECT_EQ(show.Slides[0].OffsetX, 33);
  EXPECT_EQ(show.Slides[0].OffsetY, 0);
  const Picture cover = Decoded(show.Slides[1].FileData.Held());
  EXPECT_EQ(cover.Width, 200);
  EXPECT_EQ(cover.Height, 100);
  EXPECT_EQ(show.Slides[2].FileName, show.Slides[0].FileName);
  EXPECT_EQ(show.Slides[2].FileData, std::vector<std::uint8_t>{0}) << "the same fit of one file is stored once";

  WriteFileBytes(dir_ / "show.json", std::string(R"({"canvas": {"width": 200, "height": 100}, "fit": "squeeze",
    "slides": [{"picture": "big.jpg", "time": 1}]})"));
  const ToolRun bad = Pack(Quote((dir_ / "show.json").string()));
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("fit: must be \"contain\", \"cover\" or \"none\""), std::string::npos) << bad.err;
}

// The frame the player draws from a packed photo, against ImageMagick's own
// fitting of the same photo onto the same canvas.
TEST_F(FolderPackTest, RenderedFrameMatchesImageMagicksFit) {
  Jpeg("photo.jpg", Landscape(1200, 800, 15), 95);
  for (const char* fit : {"contain", "cover"}) {
    SCOPED_TRACE(fit);
    ASSERT_EQ(Pack(Quote((dir_ / "photo.jpg").string()) + " --canvas 320x240 --transition cut --fit " + fit).exitCode, 0);
    const fs::path frames = dir_ / (std::string("frames-") + fit);
    const ToolRun render = RunTool("render " + Quote(Show().string()) + " --out " + Quote(frames.string()) +
                                   " --screen 320x240 --max-frames 1");
    ASSERT_EQ(render.exitCode, 0) << render.err;
    const std::string expected = (dir_ / (std::string("expected-") + fit + ".png")).string();
    // ImageMagick's own scaling (and centred cut for cover), placed at the
    // slide's offset: its -gravity center rounds a half pixel the other way.
    const SlideInfo slide = PackedShow().Slides.at(0);
    if (std::string(fit) == "cover") {
      Shell("convert " + Quote((dir_ / "photo.jpg").string()) +
            " -resize 320x240^ -gravity center -extent 320x240 " + Quote(expected));
    } else {
      Shell("convert -size 320x240 xc:black \\( " + Quote((dir_ / "photo.jpg").string()) +
            " -resize 320x240 \\) -geometry +" + std::to_string(slide.OffsetX) + "+" + std::to_string(slide.OffsetY) +
            " -composite " + Quote(expected));
    }
    const std::string measured = (dir_ / "psnr.txt").string();
    // compare exits 1 when the pictures differ at all; its figure goes to stderr.
    std::vector<std::string> written = ListDirectory(frames);
    ASSERT_GE(written.size(), 2u);  // the first frame, and frames.tsv
    std::system(("compare -metric PSNR " + Quote((frames / written[0]).string()) + " " + Quote(expected) +
                 " null: 2>" + Quote(measured))
                    .c_str());
    const double psnr = std::atof(ReadFileBytes(measured).c_str());
    EXPECT_GT(psnr, 35.0) << ReadFileBytes(measured);
  }
}

TEST(ProgressBarTest, LineShowsCountRateAndTimeLeft) {
  const std::string line = authoring::ProgressBar::Line(25, 100, 5.0, 60);
  EXPECT_EQ(line.size(), 60u) << line;
  EXPECT_EQ(line.rfind("25/100 [", 0), 0u) << line;
  EXPECT_NE(line.find("5.0/s"), std::string::npos) << line;
  EXPECT_NE(line.find(" 0:15 left"), std::string::npos) << line;
  const auto done = std::count(line.begin(), line.end(), '#'), left = std::count(line.begin(), line.end(), '-');
  EXPECT_EQ(done, (done + left) / 4) << line;
  EXPECT_EQ(authoring::ProgressBar::Line(0, 10, 0.0, 40).substr(0, 5), "0/10 ");
  EXPECT_EQ(authoring::ProgressBar::Line(10, 10, 2.0, 40).find('-'), std::string::npos);
}

}  // namespace
}  // namespace slidesaver::tooltest

namespace slidesaver::tooltest {
namespace {

TEST_F(FolderPackTest, InfoNamesEachPicturesFormatAndSize) {
  Jpeg("in/a.jpg", SolidPicture(30, 20, kRed));
  Write("in/b.png", authoring::EncodePng(SolidPicture(31, 21, kRed)));
  Write("in/c.gif", authoring::EncodeGif(SolidPicture(32, 22, kRed)));
  Write("in/d.bmp", authoring::EncodeBmp(SolidPicture(33, 23, kRed)));
  ASSERT_EQ(Pack(Quote((dir_ / "in").string()) + " --canvas 640x480").exitCode, 0);
  const ToolRun info = RunTool("info --json " + Quote(Show().string()));
  ASSERT_EQ(info.exitCode, 0) << info.err;
  const nlohmann::json slides = nlohmann::json::parse(info.out)["Slides"];
  ASSERT_EQ(slides.size(), 4u);
  const char* formats[] = {"JPEG", "PNG", "GIF", "BMP"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(slides[i]["FileData"]["format"], formats[i]);
    EXPECT_EQ(slides[i]["FileData"]["width"], 30 + i);
    EXPECT_EQ(slides[i]["FileData"]["height"], 20 + i);
  }
  const ToolRun table = RunTool("info " + Quote(Show().string()));
  EXPECT_NE(table.out.find("GIF 32x22"), std::string::npos) << table.out;
}

}  // namespace
}  // namespace slidesaver::tooltest
