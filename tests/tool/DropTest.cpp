// Shows made as a drop onto the tool makes them (Explorer's way of starting
// it on Windows; the same code on Linux): folders looked into, each folder's
// pictures together in the order dropped, unreadable pictures left out and named.
#include <gtest/gtest.h>

#include "AuthoringHost.h"
#include "DropCommand.h"
#include "PictureEncoders.h"
#include "PictureMakers.h"
#include "ShowFile.h"
#include "ToolTestSupport.h"

namespace slidesaver::tooltest {
namespace {

class DropTest : public ::testing::Test {
 protected:
  void Png(const std::string& name) {
    fs::create_directories((dir_ / name).parent_path());
    // Each picture of its own bytes, so that none is folded into another.
    WriteFileBytes(dir_ / name, authoring::EncodePng(authoring::SolidPicture(++made_, 4, MakePixel(40, 80, 120))));
  }

  std::vector<std::string> Drop(const std::vector<std::string>& inputs, tool::DropShow* made = nullptr) {
    std::vector<fs::path> paths;
    for (const std::string& input : inputs) paths.push_back(dir_ / input);
    const tool::DropShow show = tool::MakeShowFromDrop(paths, 64, 48, SLIDESAVER_PLAYER);
    const ShowReadResult read = authoring::ReadShowFile(show.show);
    EXPECT_TRUE(read.Ok()) << read.Reason;
    std::vector<std::string> names;
    for (const SlideInfo& slide : read.Show.Slides) names.push_back(slide.FileName);
    EXPECT_EQ(show.pictures, names.size());
    fs::remove(show.show);
    if (made != nullptr) *made = show;
    return names;
  }

  ScratchDir dir_;
  int made_ = 0;
};

TEST_F(DropTest, FoldersLookedIntoAndKeptTogetherInTheOrderDropped) {
  // Year folders (9 before 10, by number) beside a loose picture; names that
  // would interleave the folders if sorted together.
  for (const char* name : {"photos/top.png", "photos/9/b.png", "photos/9/y.png", "photos/10/a.png",
                           "photos/10/sub/c.png", "photos/10/z.png", "photos/.hidden/d.png", "other/m.png"}) {
    Png(name);
  }
  struct Case {
    std::vector<std::string> inputs;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{"photos"}, {"top.png", "b.png", "y.png", "a.png", "z.png", "c.png"}},
      {{"photos/10", "photos/9"}, {"a.png", "z.png", "c.png", "b.png", "y.png"}},
      {{"other", "photos/9"}, {"m.png", "b.png", "y.png"}},
      {{"photos/9/y.png", "photos/10/sub", "photos/9/b.png"}, {"y.png", "c.png", "b.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputs.front());
    EXPECT_EQ(Drop(c.inputs), c.names);
  }
}

TEST_F(DropTest, UnreadablePicturesAreLeftOutAndNamed) {
  Png("in/a.png");
  WriteFileBytes(dir_ / "in/b.jpg", std::string("not a picture"));
  WriteFileBytes(dir_ / "in/c.webp", std::string("not one either"));
  tool::DropShow made;
  EXPECT_EQ(Drop({"in"}, &made), std::vector<std::string>{"a.png"});
  ASSERT_EQ(made.leftOut.size(), 2u);
  EXPECT_EQ(made.leftOut[0].filename(), "b.jpg");
  EXPECT_EQ(made.leftOut[1].filename(), "c.webp");

  // Only unreadable ones: no show, and the first one's fault said.
  fs::remove(dir_ / "in/a.png");
  try {
    Drop({"in"});
    ADD_FAILURE() << "a show of no readable picture";
  } catch (const authoring::AuthoringError& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("none of the pictures could be used; the first: " + (dir_ / "in/b.jpg").string() + ": ", 0), 0u)
        << text;
  }
  EXPECT_FALSE(fs::exists(dir_ / "in.scr"));
}

TEST_F(DropTest, NoPicturesSaysWhereItLooked) {
  fs::create_directories(dir_ / "years/2024");
  fs::create_directories(dir_ / "years/2025");
  try {
    Drop({"years"});
    ADD_FAILURE() << "a show of no pictures";
  } catch (const authoring::AuthoringError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("no pictures found in " + (dir_ / "years").string() + " or its subfolders (", 0),
              0u)
        << e.what();
  }
}

TEST(DropTextTest, LeftOutCountsAndNamesTheFirstFew) {
  struct Case {
    std::vector<fs::path> leftOut;
    std::string text;
  };
  const Case cases[] = {
      {{}, ""},
      {{"/x/a.webp"}, "1 picture could not be read and was left out: a.webp"},
      {{"a", "b", "c", "d", "e"}, "5 pictures could not be read and were left out: a, b, c, d, e"},
      {{"a", "b", "c", "d", "e", "f", "g"}, "7 pictures could not be read and were left out: a, b, c, d, e and 2 more"},
  };
  for (const Case& c : cases) EXPECT_EQ(tool::LeftOutText(c.leftOut), c.text);
}

}  // namespace
}  // namespace slidesaver::tooltest
