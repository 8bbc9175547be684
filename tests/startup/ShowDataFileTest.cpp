/*
 * Writes a two-slide show as a block behind filler bytes and reads it back through the counting
 * in-memory file. The result must equal the source show, and no read may start before the block.
 */
#include "startup/ShowDataFile.h"

#include <gtest/gtest.h>

#include "support/MemoryFile.h"

namespace slidesaver {
namespace {

using testing::Bytes;
using testing::EncodeBlock;
using testing::MemoryFile;

// Both slides are named "0" and the second holds a single zero byte, so reading back cannot depend
// on unique names or decodable pictures.
ShowData TwoSlideShow() {
  ShowData show;
  show.PictureWidth = 640;
  show.PictureHeight = 480;
  show.BackColor = 0x00FF8040;
  show.SlideCount = 2;
  show.BgmFileName = "bgm.midi";
  show.BgmFileData = Bytes("MThd....");
  show.Slides.push_back({"0", 1000, -1, -1, 3, Bytes("picture zero")});
  show.Slides.push_back({"0", 2000, 33, 38, 0, {0}});
  return show;
}

TEST(ShowDataFile, RoundTripsAfterAPlayerPart) {
  const ShowData show = TwoSlideShow();
  const std::string player(53248, '\x90');
  MemoryFile file(player + EncodeBlock(show));
  const ShowReadResult result = ReadShowData(file);
  ASSERT_TRUE(result.Ok()) << result.Reason;
  EXPECT_EQ(result.Show, show);
  // Only the trailer and the block are read, never the player part.
  EXPECT_EQ(file.lowestOffsetRead, player.size());
}

}  // namespace
}  // namespace slidesaver
