// Broken pictures of every supported format, made by code: each show either
// runs or ends in the error box, never worse, and oversized ones are refused
// before they are decoded.
#include <gtest/gtest.h>

#include <filesystem>

#include "player/Form1.h"
#include "startup/MediaFiles.h"
#include "support/TestShows.h"

namespace slidesaver {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Outcome {
  // True only when the first message box has the error caption; text is filled from that box
  // whatever its caption.
  bool errorBox = false;
  std::string text;
};

// Plays a two-slide show on a fresh headless platform, so nothing carries over between pictures.
// The good slide comes first and the picture under test second, which means a failure can only
// come from the second.
Outcome RunShowOf(const Bytes& picture) {
  HeadlessPlatform platform;
  const std::string temp = platform.OwnTempDir() + "temp/";
  std::filesystem::create_directory(temp);
  ProgramState state;
  state.ShowData.PictureWidth = 32;
  state.ShowData.PictureHeight = 24;
  state.ShowData.Slides = {{"good", 2, 0, 0, 0, testing::SolidPng(8, 8, 0xFF0000)}, {"odd", 2, 0, 0, 3, picture}};
  state.ShowData.SlideCount = 2;
  state.TempDir = temp;
  // Writes the slides' pictures into temp, where the form looks for them, so it has to come before
  // Open.
  ExtractMedia(platform, state.ShowData, temp);
  // Ends a show that does run; without a key press an accepted picture would keep the slides
  // cycling.
  platform.KeyAt(200);
  // The callback holds platform, state and temp by reference; all three are declared before the
  // form and so outlive it.
  Form1 form(platform, state, [&] { RemovePictures(platform, state.ShowData, temp); });
  form.Open();
  form.Close();
  Outcome outcome;
  if (!platform.MessageBoxes().empty()) {
    outcome.errorBox = platform.MessageBoxes()[0].caption == "エラー";
    outcome.text = platform.MessageBoxes()[0].text;
  }
  return outcome;
}

// The clamp to the file's size keeps the end iterator inside the vector when keep is too large.
Bytes Truncated(const Bytes& bytes, std::size_t keep) { return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(keep, bytes.size()))); }

// Overwrites bytes at an offset.
Bytes Patched(Bytes bytes, std::size_t offset, std::initializer_list<std::uint8_t> with) {
  // The vector is a copy, so the caller's picture stays intact for other cases. A patch running
  // past the end throws from at() and never lengthens the file.
  for (std::uint8_t b : with) bytes.at(offset++) = b;
  return bytes;
}

// The offset of a JPEG marker (0xFF, marker) in a file.
std::size_t MarkerOffset(const Bytes& jpeg, std::uint8_t marker) {
  // Starts behind the two-byte start-of-image marker, which leaves 0 free to mean "not found".
  // This is a plain byte search for the first match, not a walk from segment to segment.
  for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return i;
  }
  return 0;
}

TEST(MalformedPictures, NeverMoreThanTheErrorBox) {
  const Bytes png = testing::SolidPng(20, 10, 0x00FF00);
  const Bytes jpeg = testing::SolidJpeg(20, 10, 0x0000FF);
  const Bytes bmp = testing::SolidBmp(20, 10, 0xFFFF00);
  const Bytes gif = testing::TinyGif();
  // Offsets point at the 0xFF of a marker. The segment length follows at +2; in the frame header
  // the height is at +5, and in the Huffman table the code counts begin at +5.
  const std::size_t dht = MarkerOffset(jpeg, 0xC4);
  const std::size_t sof = MarkerOffset(jpeg, 0xC0);
  ASSERT_NE(dht, 0u);
  ASSERT_NE(sof, 0u);

  // Expected: 1 the error box, 0 either way (some broken files still decode in part).
  const struct {
    const char* what;
    Bytes bytes;
    // -1 marks an intact file, which must play without the error box. These rows show that the
    // failures below come from the damage and not from the format or the set-up.
    int mustFail;
  } cases[] = {
      {"png intact", png, -1},
      {"png header only", Truncated(png, 33), 1},
      {"png cut in its data", Truncated(png, png.size() - 20), 0},
      {"png zero width", Patched(png, 16, {0, 0, 0, 0}), 1},
      {"png bad chunk length", Patched(png, 33, {0x7F, 0xFF, 0xFF, 0xFF}), 1},
      {"jpeg intact", jpeg, -1},
      {"jpeg cut after its header", Truncated(jpeg, sof + 4), 1},
      {"jpeg cut in its scan", Truncated(jpeg, jpeg.size() - 30), 0},
      {"jpeg zero height", Patched(jpeg, sof + 5, {0, 0}), 1},
      {"jpeg bad huffman table", Patched(jpeg, dht + 5, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 0},
      {"jpeg huffman table of wrong length", Patched(jpeg, dht + 2, {0x00, 0x03}), 0},
      {"bmp intact", bmp, -1},
      {"bmp cut in its pixels", Truncated(bmp, 70), 0},
      {"bmp zero size", Patched(bmp, 18, {0, 0, 0, 0, 0, 0, 0, 0}), 1},
      {"bmp pixel offset past the end", Patched(bmp, 10, {0xFF, 0xFF, 0xFF, 0x0F}), 1},
      {"gif intact", gif, -1},
      {"gif without its image", Truncated(gif, 25), 1},
      {"gif cut in its data", Truncated(gif, gif.size() - 3), 0},
      {"gif zero size", Patched(Patched(gif, 6, {0, 0, 0, 0}), 30, {0, 0, 0, 0}), 1},
      {"empty file", {}, 1},
      // Formats other loaders would read are refused unread: only these four are shown.
      {"svg", {'<', 's', 'v', 'g', ' ', 'w', 'i', 'd', 't', 'h', '=', '"', '9', '"', '/', '>'}, 1},
      {"png signature after a prefix", Patched(png, 0, {'<', 's', 'v', 'g'}), 1},
      {"jpeg that looks like svg", Patched(jpeg, 3, {'<', 's', 'v', 'g'}), 0},
      {"random bytes", {0x13, 0x37, 0x42, 0x00, 0x99, 0xAB, 0xCD, 0xEF, 0x01, 0x02}, 1},
  };
  for (const auto& c : cases) {
    const Outcome outcome = RunShowOf(c.bytes);
    if (c.mustFail == -1) {
      EXPECT_FALSE(outcome.errorBox) << c.what << ": " << outcome.text;
    }
    if (c.mustFail == 1) {
      EXPECT_TRUE(outcome.errorBox) << c.what;
    }
    if (outcome.errorBox) {
      // rfind with position 0 matches only at the start, so this is a prefix test. It also covers
      // the rows marked 0 whenever they do end in the box.
      EXPECT_EQ(outcome.text.rfind("不明のエラーが発生しました。\r\n", 0), 0u) << c.what;
    }
  }
}

// An error box alone would not show that the size was the reason: the patched PNG header, for one,
// no longer matches its checksum. The word "declares" in the text tells the size refusal from a
// decoder's own error.
TEST(MalformedPictures, HugeDeclaredSizesAreRefusedBeforeDecoding) {
  const Bytes png = testing::SolidPng(20, 10, 0x00FF00);
  const Bytes jpeg = testing::SolidJpeg(20, 10, 0x0000FF);
  const Bytes bmp = testing::SolidBmp(20, 10, 0xFFFF00);
  const std::size_t sof = MarkerOffset(jpeg, 0xC0);
  // Sizes are patched in each format's byte order. PNG and JPEG store the high byte first, so
  // 0x000186A0 is 100000 and 0xEA60 is 60000; BMP stores the low byte first, so 20 4E 00 00 is
  // 0x4E20, or 20000. The GIF is patched twice, once for the screen size at 6 and once for the
  // image's own size at 30.
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"png 100000 wide", Patched(png, 16, {0x00, 0x01, 0x86, 0xA0})},
      {"jpeg 60000 high", Patched(jpeg, sof + 5, {0xEA, 0x60})},
      {"bmp 20000 x 20000", Patched(bmp, 18, {0x20, 0x4E, 0, 0, 0x20, 0x4E, 0, 0})},
      {"gif 65535 x 65535", Patched(Patched(testing::TinyGif(), 6, {0xFF, 0xFF, 0xFF, 0xFF}), 30, {0xFF, 0xFF, 0xFF, 0xFF})},
  };
  for (const auto& c : cases) {
    const Outcome outcome = RunShowOf(c.bytes);
    EXPECT_TRUE(outcome.errorBox) << c.what;
    EXPECT_NE(outcome.text.find("declares"), std::string::npos) << c.what << ": " << outcome.text;
  }
}

}  // namespace
}  // namespace slidesaver
