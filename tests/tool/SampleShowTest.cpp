// The sample-like show: the reader's figures, its pictures, and what the
// start-up extraction writes from it.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "SampleShow.h"
#include "ToolTestSupport.h"
#include "support/TestShows.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/decode/PictureFileDecoder.h"
#include "show/ShowDataFile.h"
#include "startup/MediaFiles.h"

namespace slidesaver::authoring {
namespace {

using tooltest::ScratchDir;

// Gives each test a show of its own: SetUp writes the sample show into a fresh scratch directory,
// and path_ keeps its place as a string. The tests then look at the same show from three sides:
// the raw bytes of the file, the records the reader gets back from it, and the files extraction
// writes. SampleShowData() is the in-memory form the read-back show is compared with.
class SampleShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (dir_ / "sample.scr").string();
    WriteSampleShow(path_);
  }
  ScratchDir dir_;
  std::string path_;
};

// The distinct pictures in slide order and the slide each later slide repeats.
const std::map<int, std::string> kRepeats = {{7, "4"},  {10, "4"}, {13, "4"}, {16, "4"}, {19, "4"},
                                             {22, "4"}, {25, "4"}, {28, "4"}, {31, "4"}, {34, "4"},
                                             {35, "3"}, {37, "1"}, {38, "0"}};

TEST_F(SampleShowTest, FileAndBlockFigures) {
  const std::string bytes = tooltest::ReadFileBytes(path_);
  ASSERT_EQ(bytes.size(), 421654u);
  // Reads four bytes, lowest first. Each goes through unsigned char because a plain char may be
  // signed, and a byte over 0x7F would then set all the higher bits. The block length shows this:
  // 368406 is stored as 16 9F 05 00, and 9F is such a byte.
  const auto trailer = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  };
  // The length counts back from the very end of the file, so it includes these four bytes
  // themselves.
  EXPECT_EQ(trailer(bytes.size() - 4), 368406u);
  // The header at offset 53248 = 421654 - 368406.
  EXPECT_EQ(trailer(53248), 640u);
  EXPECT_EQ(trailer(53252), 480u);
  EXPECT_EQ(trailer(53256), 0u);
  EXPECT_EQ(trailer(53260), 39u);
}

TEST_F(SampleShowTest, ReaderSeesHeaderMusicAndFirstSlide) {
  HeadlessPlatform platform;
  const ShowReadResult read = ReadShowDataFile(platform, path_);
  ASSERT_TRUE(read.Ok()) << read.Reason;
  const ShowData show = testing::HeldShow(path_, read.Show);
  EXPECT_EQ(show, SampleShowData());
  EXPECT_EQ(show.PictureWidth, 640);
  EXPECT_EQ(show.PictureHeight, 480);
  EXPECT_EQ(show.BackColor, 0);
  EXPECT_EQ(show.SlideCount, 39);
  ASSERT_EQ(show.Slides.size(), 39u);
  EXPECT_EQ(show.BgmFileName, "bgm.midi");
  ASSERT_EQ(show.BgmFileData.Length(), 11203u);
  EXPECT_EQ(std::string(show.BgmFileData.Held().begin(), show.BgmFileData.Held().begin() + 4), "MThd");

  const SlideInfo& first = show.Slides[0];
  EXPECT_EQ(first.FileName, "0");
  EXPECT_EQ(first.ShowTime, 1000);
  EXPECT_EQ(first.OffsetX, -1);
  EXPECT_EQ(first.OffsetY, -1);
  EXPECT_EQ(first.EffectNo, 3);
  ASSERT_EQ(first.FileData.Length(), 1312u);
  // FF D8 is the marker a JPEG file starts with.
  EXPECT_EQ(first.FileData.Held()[0], 0xFF);
  EXPECT_EQ(first.FileData.Held()[1], 0xD8);
}

TEST_F(SampleShowTest, PicturesAreNamedByTheirFirstSlideAndRepeatedWithPlaceholders) {
  const ShowData& show = SampleShowData();
  std::set<std::string> distinct;
  std::set<int> codes;
  for (int i = 0; i < 39; ++i) {
    const SlideInfo& slide = show.Slides[static_cast<std::size_t>(i)];
    // Collected before the repeat check, so the transitions of repeated slides count towards the
    // 11 codes too.
    codes.insert(slide.EffectNo);
    if (const auto repeat = kRepeats.find(i); repeat != kRepeats.end()) {
      EXPECT_EQ(slide.FileName, repeat->second) << "slide " << i;
      // A repeat carries a single zero byte in place of the picture.
      EXPECT_EQ(slide.FileData, std::vector<std::uint8_t>{0}) << "slide " << i;
      // Pictures are named by the decimal index of their first slide, so the name of a repeat
      // leads straight back to the record that holds the data.
      const SlideInfo& original = show.Slides[static_cast<std::size_t>(std::stoi(repeat->second))];
      EXPECT_EQ(slide.OffsetX, original.OffsetX) << "slide " << i;
      EXPECT_EQ(slide.OffsetY, original.OffsetY) << "slide " << i;
      continue;
    }
    EXPECT_EQ(slide.FileName, std::to_string(i));
    // insert reports false for a name already seen. With 39 slides and 13 repeats, 26 names have
    // to remain.
    EXPECT_TRUE(distinct.insert(slide.FileName).second);
  }
  EXPECT_EQ(distinct.size(), 26u);
  EXPECT_EQ(codes.size(), 11u) << "every code from 0 to 10 is used";
}

TEST_F(SampleShowTest, EveryDistinctPictureIsAJpegOfItsPlace) {
  const ShowData& show = SampleShowData();
  for (const SlideInfo& slide : show.Slides) {
    // One byte is the placeholder of a repeat, which has no picture to decode.
    if (slide.FileData.Length() == 1) continue;
    const std::string file = (dir_ / ("picture-" + slide.FileName)).string();
    tooltest::WriteFileBytes(file, slide.FileData.Held());
    const PictureRef picture = decode::DecodePictureFile(file);
    // Two placements occur: 640 x 480 pictures at -1, -1 and 573 x 402 pictures at 33, 38. Both
    // offsets of a slide have to belong to the same one.
    if (slide.OffsetX == -1) {
      EXPECT_EQ(slide.OffsetY, -1);
      EXPECT_EQ(picture->Width, 640) << slide.FileName;
      EXPECT_EQ(picture->Height, 480) << slide.FileName;
    } else {
      EXPECT_EQ(slide.OffsetX, 33);
      EXPECT_EQ(slide.OffsetY, 38);
      EXPECT_EQ(picture->Width, 573) << slide.FileName;
      EXPECT_EQ(picture->Height, 402) << slide.FileName;
    }
  }
}

TEST_F(SampleShowTest, ExtractionWritesMusicAndDistinctPicturesAndRemovalKeepsTheMusic) {
  HeadlessPlatform platform;
  // Binding the reference to a member of the temporary result keeps that whole result alive until
  // the end of the test.
  const ShowData& show = ReadShowDataFile(platform, path_).Show;
  const std::string tempDir = platform.OwnTempDir() + "media/";
  std::filesystem::create_directory(tempDir);

  ExtractMedia(platform, show, tempDir, path_);
  std::vector<std::string> expected = {"bgm.midi"};
  for (int i = 0; i < 39; ++i) {
    if (kRepeats.count(i) == 0) expected.push_back(std::to_string(i));
  }
  // Sorted as text, so "10" comes before "2"; the directory listing is compared in that order.
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(tooltest::ListDirectory(tempDir), expected);
  EXPECT_EQ(std::filesystem::file_size(tempDir + "bgm.midi"), 11203u);
  EXPECT_EQ(tooltest::ReadFileBytes(tempDir + "4"), std::string(SampleShowData().Slides[4].FileData.Held().begin(), SampleShowData().Slides[4].FileData.Held().end()));
  EXPECT_EQ(std::filesystem::file_size(tempDir + "0"), 1312u);

  // Works from the same show and directory as the extraction, and has to leave the music file
  // where it is.
  RemovePictures(platform, show, tempDir);
  EXPECT_EQ(tooltest::ListDirectory(tempDir), std::vector<std::string>{"bgm.midi"});
}

}  // namespace
}  // namespace slidesaver::authoring
