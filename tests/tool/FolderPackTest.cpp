// Shows made from picture files and folders: pictures prepared for the canvas
// (upright, fitted, converted), packed with `slidesaver-tool pack PICTURES`,
// and checked with the player's own decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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
#include "platform/sdl/SdlPictureDecoder.h"
#include "startup/ShowDataFile.h"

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
    const PictureRef picture = sdl::DecodePictureFile(path.string());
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
// each fit on a landscape canvas, and pictures smaller than it.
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
  struct Case {
    const char* options;
    const char* file;
    int width, height, offsetX, offsetY;
  };
  const Case cases[] = {
      {"--fit contain", "landscape.jpg", 144, 108, 24, 0},
      {"--fit contain", "portrait.jpg", 81, 108, 55, 0},
      {"--fit cover", "landscape.jpg", 192, 108, 0, 0},
      {"--fit cover", "portrait.jpg", 192, 108, 0, 0},
      {"--fit none", "landscape.jpg", 400, 300, -104, -96},
      {"--fit contain", "small.png", 100, 50, 46, 29},
      {"--fit cover", "small.png", 100, 50, 46, 29},
      {"--fit contain --upscale", "small.png", 192, 96, 0, 6},
      {"--fit cover --upscale", "small.png", 192, 108, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " " + c.file);
    const ToolRun run = Pack(Quote((dir_ / "in" / c.file).string()) + " --canvas 192x108 " + c.options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const ShowData show = PackedShow();
    ASSERT_EQ(show.Slides.size(), 1u);
    EXPECT_EQ(show.PictureWidth, 192);
    EXPECT_EQ(show.PictureHeight, 108);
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
      {"cmyk.jpg", "convert " + Quote(source) + " -colorspace CMYK " + at("cmyk.jpg"),
       // ImageMagick's CMYK is a plain formula, the library's a print profile: near, not equal.
       32},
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

TEST_F(FolderPackTest, TransparencyIsKeptAsPng) {
  Shell("convert -size 300x200 xc:'rgba(255,0,0,0.5)' " + Quote((dir_ / "glass.png").string()));
  const PreparedPicture prepared = Prepare(dir_ / "glass.png", Fit::Contain, 150, 150);
  ASSERT_GT(prepared.bytes.size(), 26u);
  EXPECT_EQ(prepared.bytes[0], 0x89);
  EXPECT_EQ(prepared.bytes[25], 6) << "colour type RGBA";
  EXPECT_EQ(prepared.width, 150);
  EXPECT_EQ(prepared.height, 100);
}

TEST_F(FolderPackTest, PictureThatFitsKeepsItsOwnBytes) {
  const fs::path jpeg = Jpeg("fits.jpg", Landscape(160, 90, 12), 80);
  const fs::path gif = Write("fits.gif", authoring::EncodeGif(Landscape(50, 40, 12)));
  const fs::path bmp = Write("fits.bmp", authoring::EncodeBmp(Landscape(50, 40, 12)));
  for (const fs::path& file : {jpeg, gif, bmp}) {
    for (Fit fit : {Fit::Contain, Fit::Cover, Fit::None}) {
      SCOPED_TRACE(file.filename().string() + " fit " + std::to_string(static_cast<int>(fit)));
      const PreparedPicture prepared = Prepare(file, fit, 192, 108);
      EXPECT_TRUE(prepared.kept);
      EXPECT_EQ(prepared.bytes, ReadBytes(file));
    }
  }
  // One pixel too wide for the canvas: scaled and encoded again.
  EXPECT_FALSE(Prepare(jpeg, Fit::Contain, 159, 108).kept);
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
  Write("in/sub/img1.jpg", authoring::EncodeJpeg(SolidPicture(8, 8, kWhite), {95}));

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
  EXPECT_EQ(colours(""), (std::vector<std::string>{"blue", "green", "red"}));
  EXPECT_EQ(colours("--sort date"), (std::vector<std::string>{"green", "red", "blue"}));
  EXPECT_EQ(colours("--recursive"), (std::vector<std::string>{"white", "blue", "green", "red"}));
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
  const auto escape = authoring::CheckMusic(midi(480, std::string("\x00\xF7\x02\xF3\x01", 5) + track), "m");
  ASSERT_EQ(escape.size(), 1u);
  EXPECT_NE(escape[0].find("F7"), std::string::npos);
  // What follows the end-of-track event is not read, by the check as by the player.
  EXPECT_TRUE(authoring::CheckMusic(midi(480, track + "\x99\x99"), "m").empty());

  struct Refused {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  const Refused refused[] = {
      {"empty", {}},
      {"a JPEG", authoring::EncodeJpeg(SolidPicture(8, 8, kRed))},
      {"a track cut short", [&] { auto m = midi(480, track); m.resize(m.size() - 3); return m; }()},
      {"an event without status", midi(480, std::string("\x00\x3C\x60\xFF\x2F\x00", 6))},
      {"a track without its end", midi(480, track.substr(0, 8))},
      {"a data byte with its top bit set", midi(480, std::string("\x00\x90\xBC\x60\x00\xFF\x2F\x00", 8))},
  };
  for (const Refused& r : refused) {
    EXPECT_THROW(authoring::CheckMusic(r.bytes, "m"), authoring::AuthoringError) << r.what;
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
