// The JPEG decoder against SDL2_image's reading of the same files (the same
// library underneath, through a 24-bit surface): every kind of JPEG that
// ImageMagick makes gives the very same pixels. And pictures decoded into
// memory that another picture held come out the same as into fresh memory.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/ShowFailure.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/decode/PixelMemory.h"
#include "platform/decode/PictureFileDecoder.h"

namespace slidesaver {
namespace {

struct JpegDecoding : ::testing::Test {
  JpegDecoding() { dir = platform.OwnTempDir(); }

  std::string Convert(const std::string& arguments, const std::string& name) {
    const std::string path = dir + name;
    const std::string command = "convert " + arguments + " '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  }

  HeadlessPlatform platform;  // for its private directory
  std::string dir;
};

// SDL2_image's reading of the file, as 0x00RRGGBB pixels.
Picture ReadBySdlImage(const std::string& path) {
  Picture picture;
  SDL_Surface* loaded = IMG_Load(path.c_str());
  EXPECT_NE(loaded, nullptr) << IMG_GetError();
  if (loaded == nullptr) return picture;
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
  SDL_FreeSurface(loaded);
  picture.Width = rgb->w;
  picture.Height = rgb->h;
  for (int y = 0; y < rgb->h; ++y) {
    const auto* row = reinterpret_cast<const Pixel*>(static_cast<const std::uint8_t*>(rgb->pixels) + y * rgb->pitch);
    for (int x = 0; x < rgb->w; ++x) picture.Pixels.push_back(row[x] & 0x00FFFFFFu);
  }
  SDL_FreeSurface(rgb);
  return picture;
}

std::string FirstDifference(const Picture& actual, const Picture& expected) {
  if (actual.Width != expected.Width || actual.Height != expected.Height) {
    return "size " + std::to_string(actual.Width) + "x" + std::to_string(actual.Height);
  }
  for (std::size_t i = 0; i < expected.Pixels.size(); ++i) {
    if (actual.Pixels[i] != expected.Pixels[i]) {
      return "pixel " + std::to_string(i % expected.Width) + "," + std::to_string(i / expected.Width);
    }
  }
  return "";
}

TEST_F(JpegDecoding, EveryKindOfJpegGivesThePixelsSdlImageReads) {
  const std::string noise = "-seed 3 -size 203x117 plasma:";
  struct Case {
    const char* what;
    std::string arguments;
  };
  const Case cases[] = {
      {"4:2:0", noise + " -quality 85 -sampling-factor 2x2"},
      {"4:2:2", noise + " -quality 90 -sampling-factor 2x1"},
      {"4:4:4", noise + " -quality 95 -sampling-factor 1x1"},
      {"progressive", noise + " -quality 80 -interlace JPEG"},
      {"optimised, restart markers", noise + " -quality 75 -define jpeg:optimize-coding=true -define jpeg:restart-interval=2"},
      {"grey", noise + " -colorspace Gray -quality 85"},
      {"one pixel", "-size 1x1 xc:'#3366cc' -quality 90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Convert(c.arguments, "case.jpg");
    const PictureRef ours = decode::DecodePictureFile(path);
    EXPECT_EQ(FirstDifference(*ours, ReadBySdlImage(path)), "");
    EXPECT_FALSE(ours->HasAlpha);
  }
}

TEST_F(JpegDecoding, AFileCutShortDecodesAsFarAsItGoesAndJunkIsRefused) {
  const std::string whole = Convert("-seed 5 -size 64x48 plasma: -quality 90", "whole.jpg");
  std::ifstream in(whole, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string cut = dir + "cut.jpg";
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 3);
  // As SDL2_image does: the library fills what is missing and only warns.
  EXPECT_EQ(FirstDifference(*decode::DecodePictureFile(cut), ReadBySdlImage(cut)), "");

  // A frame header and then junk where the scan should be.
  const std::size_t scan = bytes.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  const std::string junk = dir + "junk.jpg";
  std::ofstream(junk, std::ios::binary) << bytes.substr(0, scan) << std::string(600, '\x01');
  try {
    decode::DecodePictureFile(junk);
    ADD_FAILURE() << "junk decoded";
  } catch (const ShowFailure& failure) {
    EXPECT_NE(failure.Description().find(junk), std::string::npos) << failure.Description();
  }
}

TEST_F(JpegDecoding, PicturesDecodedIntoMemoryAnotherHeldAreTheSameAsIntoFreshMemory) {
  // A large picture released first, so the smaller ones land in its memory
  // with its pixels still there beyond what they overwrite.
  const std::string big = Convert("-size 300x200 xc:'#ff00ff' -quality 90", "big.jpg");
  const std::string jpeg = Convert("-seed 9 -size 211x97 plasma: -quality 85", "small.jpg");
  const std::string png = Convert("-seed 9 -size 180x90 plasma: -colors 40", "small.png");
  const std::string gif = Convert("-seed 9 -size 150x77 plasma: -colors 12", "small.gif");
  for (const std::string& path : {jpeg, png, gif}) {
    SCOPED_TRACE(path);
    const PictureRef fresh = decode::DecodePictureFile(path);
    const Pixel* heldBefore = nullptr;
    {
      const PictureRef held = decode::DecodePictureFile(big, decode::PixelMemoryUse::Kept);
      heldBefore = held->Pixels.data();
    }
    const PictureRef again = decode::DecodePictureFile(path, decode::PixelMemoryUse::Kept);
    EXPECT_EQ(again->Pixels.data(), heldBefore) << "the released picture's memory was not used again";
    EXPECT_EQ(FirstDifference(*again, *fresh), "");
  }
}

TEST(PixelMemory, KeepsTwoReleasedPicturesOfUpToSixteenMegapixels) {
  const auto release = [](std::size_t pixels) {
    auto picture = std::make_unique<Picture>();
    picture->Pixels = decode::TakePixelMemory(pixels);
    decode::SharePicture(std::move(picture)).reset();
  };
  while (decode::KeptPixelMemories() > 0) decode::TakePixelMemory(1);
  release(std::size_t{20} << 20);  // 80 MiB: freed
  EXPECT_EQ(decode::KeptPixelMemories(), 0u);
  release(1000);
  release(2000);
  release(3000);
  EXPECT_EQ(decode::KeptPixelMemories(), 2u);
  // The smallest that holds the request: the 2000 one; the 3000 one stays.
  EXPECT_EQ(decode::TakePixelMemory(1500).capacity(), 2000u);
  EXPECT_EQ(decode::TakePixelMemory(2500).capacity(), 3000u);
  EXPECT_EQ(decode::KeptPixelMemories(), 0u);
}

}  // namespace
}  // namespace slidesaver
