#include "player/PictureDecoding.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/ShowFailure.h"
#include "platform/decode/PictureFileDecoder.h"
#include "startup/MediaFiles.h"
#include "support/TestShows.h"

namespace slidesaver {
namespace {

using testing::SolidPng;

// Counts the decoder's calls, so that a refusal is shown to come before
// decoding, and the threads started.
class CountingPlatform : public HeadlessPlatform {
 public:
  std::thread StartThread(std::function<void()> work) override {
    ++threadStarts;
    return HeadlessPlatform::StartThread(std::move(work));
  }
  // What the decoder says a decode of the file takes beside its pixels.
  std::uint64_t WorkOf(const std::string& path) {
    const std::unique_ptr<ReadableFile> file = OpenForReading(path);
    return PictureDecodingWorkBytes(ReadPictureHeader(*file));
  }
  std::atomic<int> threadStarts{0};
  PictureRef LoadPicture(const std::string& path) override {
    ++decodes;
    if (path.ends_with("big")) ++bigDecodes;
    return HeadlessPlatform::LoadPicture(path);
  }
  std::atomic<int> decodes{0};
  std::atomic<int> bigDecodes{0};
};

struct Decoding : ::testing::Test {
  Decoding() {
    temp = platform.OwnTempDir() + "temp/";
    std::filesystem::create_directory(temp);
  }
  void Put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(temp + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
  }
  ShowData ShowOf(const std::vector<std::string>& names) {
    ShowData show;
    show.PictureWidth = 16;
    show.PictureHeight = 16;
    for (const std::string& name : names) show.Slides.push_back({name, 1, 0, 0, 0, {0}});
    show.SlideCount = static_cast<std::int32_t>(show.Slides.size());
    return show;
  }
  // The description of the failure that decoding the show throws.
  std::string FailureOf(const ShowData& show, std::uint64_t memoryLimit = 0) {
    try {
      DecodeSlidePictures(platform, show, temp, 8, memoryLimit);
    } catch (const ShowFailure& failure) {
      return failure.Description();
    }
    return "no failure";
  }

  CountingPlatform platform;
  std::string temp;
};

std::vector<std::uint8_t> PngHeader(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {w, h}) {
    for (int shift : {24, 16, 8, 0}) b.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  b.insert(b.end(), {8, 2, 0, 0, 0, 0, 0, 0, 0});
  return b;
}

std::vector<std::uint8_t> JpegHeader(std::uint16_t w, std::uint16_t h) {
  // SOI, an APP0 segment to walk over, a fill byte, then the frame header.
  std::vector<std::uint8_t> b = {0xFF, 0xD8, 0xFF, 0xE0, 0, 6, 'J', 'F', 'I', 'F', 0xFF, 0xFF, 0xC2, 0, 11, 8};
  b.insert(b.end(), {static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h),
                     static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w), 1, 1, 0x11, 0});
  return b;
}

std::vector<std::uint8_t> GifHeader(std::uint16_t screenW, std::uint16_t screenH, std::uint16_t w, std::uint16_t h) {
  std::vector<std::uint8_t> b = {'G', 'I', 'F', '8', '9', 'a', static_cast<std::uint8_t>(screenW),
                                 static_cast<std::uint8_t>(screenW >> 8), static_cast<std::uint8_t>(screenH),
                                 static_cast<std::uint8_t>(screenH >> 8), 0x80, 0, 0};
  b.insert(b.end(), 6, 0);                                // a global colour table of two entries
  b.insert(b.end(), {0x21, 0xF9, 4, 0, 0, 0, 0, 0});      // a graphic control extension
  b.insert(b.end(), {0x2C, 0, 0, 0, 0, static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                     static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8), 0});
  return b;
}

constexpr std::size_t kJpegFrameAt = 10;  // in JpegHeader
constexpr std::size_t kGifImageAt = 27;   // in GifHeader

// 0xFF 0x00 and a "length" that covers a 20000 x 20000 frame header, then a
// 1 x 1 one: a decoder skips the 0xFF 0x00 as junk and reads the large frame.
std::vector<std::uint8_t> JpegFrameInZeroSegment() {
  std::vector<std::uint8_t> b = {0xFF, 0xD8, 0xFF, 0x00, 0, 15};
  const std::vector<std::uint8_t> large = JpegHeader(20000, 20000);
  b.insert(b.end(), large.begin() + kJpegFrameAt + 1, large.end());  // 0xFF 0xC2 ... (13 bytes)
  const std::vector<std::uint8_t> small = JpegHeader(1, 1);
  b.insert(b.end(), small.begin() + kJpegFrameAt + 1, small.end());
  return b;
}

std::vector<std::uint8_t> GifThroughExtensions() {
  std::vector<std::uint8_t> b = GifHeader(1, 1, 2, 2);
  b.resize(kGifImageAt);
  return b;
}

// The bytes with one junk byte inserted at an offset: a lenient decoder skips
// it, a header reader that stops there sees no size.
std::vector<std::uint8_t> WithJunkAt(std::vector<std::uint8_t> bytes, std::size_t offset) {
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(offset), 0x00);
  return bytes;
}

std::vector<std::uint8_t> BmpHeader(std::int32_t w, std::int32_t h) {
  std::vector<std::uint8_t> b = {'B', 'M'};
  b.insert(b.end(), 12, 0);
  for (std::int32_t v : {40, w, h}) {
    for (int shift : {0, 8, 16, 24}) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> shift));
  }
  b.insert(b.end(), 28, 0);
  return b;
}

TEST_F(Decoding, HeadersGiveTheDeclaredSize) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::optional<std::pair<std::int64_t, std::int64_t>> size;
  } cases[] = {
      {"png", PngHeader(70000, 3), std::pair<std::int64_t, std::int64_t>{70000, 3}},
      {"jpeg", JpegHeader(640, 17000), std::pair<std::int64_t, std::int64_t>{640, 17000}},
      {"gif image larger than its screen", GifHeader(10, 10, 300, 20000), std::pair<std::int64_t, std::int64_t>{300, 20000}},
      {"gif screen larger than its image", GifHeader(40000, 10, 1, 1), std::pair<std::int64_t, std::int64_t>{40000, 10}},
      {"bmp bottom-up", BmpHeader(100, 50), std::pair<std::int64_t, std::int64_t>{100, 50}},
      {"bmp top-down", BmpHeader(100, -30000), std::pair<std::int64_t, std::int64_t>{100, 30000}},
      {"a real png", SolidPng(33, 21, 0xFF0000), std::pair<std::int64_t, std::int64_t>{33, 21}},
      {"not a picture", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, std::nullopt},
      {"truncated jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 200, 1, 2}, std::nullopt},
      {"jpeg with junk before its frame", WithJunkAt(JpegHeader(20000, 20000), kJpegFrameAt), std::nullopt},
      {"jpeg with a large frame in a segment of marker 0", JpegFrameInZeroSegment(), std::nullopt},
      {"gif with junk before its image", WithJunkAt(GifHeader(1, 1, 20000, 20000), kGifImageAt), std::nullopt},
      {"gif that ends before its image", GifThroughExtensions(), std::nullopt},
  };
  for (const auto& c : cases) {
    Put("p", c.bytes);
    const auto size = DeclaredPictureSize(platform, temp + "p");
    ASSERT_EQ(size.has_value(), c.size.has_value()) << c.what;
    if (size) {
      EXPECT_EQ(size->Width, c.size->first) << c.what;
      EXPECT_EQ(size->Height, c.size->second) << c.what;
    }
  }
}

TEST_F(Decoding, OversizedPicturesAreRefusedBeforeTheyAreDecoded) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"wide png", PngHeader(16385, 1)},
      {"too many pixels", PngHeader(16384, 16385)},
      {"pixels in all", BmpHeader(16384, 16384 + 1)},
      {"tall jpeg", JpegHeader(1, 40000)},
      {"gif bomb", GifHeader(1, 1, 65535, 65535)},
  };
  for (const auto& c : cases) {
    Put("big", c.bytes);
    Put("ok", SolidPng(4, 4, 0x00FF00));
    EXPECT_NE(FailureOf(ShowOf({"ok", "big", "ok"})).find("declares"), std::string::npos) << c.what;
  }
  EXPECT_EQ(platform.bigDecodes.load(), 0);
  // 16384 x 16384 is the largest picture that may be shown.
  Put("edge", PngHeader(16384, 16384));
  EXPECT_EQ(FailureOf(ShowOf({"edge"})).find("declares"), std::string::npos);
}

TEST_F(Decoding, HiddenSizesAreRefusedBeforeTheyAreDecoded) {
  // Both decode in part as 20000 x 20000 pictures of several GB.
  Put("ok", SolidPng(4, 4, 0x00FF00));
  Put("big", WithJunkAt(JpegHeader(20000, 20000), kJpegFrameAt));
  EXPECT_NE(FailureOf(ShowOf({"ok", "big"})).find("does not declare its size"), std::string::npos);
  Put("big", WithJunkAt(GifHeader(1, 1, 20000, 20000), kGifImageAt));
  EXPECT_NE(FailureOf(ShowOf({"big"})).find("does not declare its size"), std::string::npos);
  EXPECT_EQ(platform.bigDecodes.load(), 0);

  // The decoder itself refuses what the libraries would read past the junk.
  const std::vector<std::uint8_t> jpeg = testing::SolidJpeg(8, 8, 0x0000FF);
  std::size_t frame = 2;
  while (frame + 1 < jpeg.size() && !(jpeg[frame] == 0xFF && jpeg[frame + 1] == 0xC0)) ++frame;
  const std::vector<std::uint8_t> gif = testing::TinyGif();
  for (const auto& hidden : {WithJunkAt(jpeg, frame), WithJunkAt(gif, 25)}) {
    Put("hidden", hidden);
    try {
      decode::DecodePictureFile(temp + "hidden");
      ADD_FAILURE() << "decoded";
    } catch (const ShowFailure& failure) {
      EXPECT_NE(failure.Description().find("does not declare its size"), std::string::npos) << failure.Description();
    }
  }
}

TEST_F(Decoding, OtherFormatsAreRefusedUnreadOnEveryPlatform) {
  // A TIFF and an SVG: formats some decoders read, but whose size is not checked first.
  Put("big", {'I', 'I', '*', 0, 8, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_NE(FailureOf(ShowOf({"big"})).find("not a JPEG, PNG, GIF or BMP"), std::string::npos);
  Put("big", {'<', 's', 'v', 'g', ' ', 'w', 'i', 'd', 't', 'h', '=', '"', '9', '"', '/', '>'});
  EXPECT_NE(FailureOf(ShowOf({"big"})).find("not a JPEG, PNG, GIF or BMP"), std::string::npos);
  EXPECT_EQ(platform.bigDecodes.load(), 0);
}

TEST_F(Decoding, AShowThatDoesNotFitInMemoryIsRefused) {
  Put("a", SolidPng(100, 100, 0xFF0000));
  Put("b", SolidPng(100, 100, 0x0000FF));
  // Two pictures of 40000 bytes, three 16 x 16 surfaces and one decode's work.
  const std::uint64_t work = platform.WorkOf(temp + "a");
  EXPECT_GT(work, 0u);
  const std::uint64_t needed = 2 * 40000 + 3 * 16 * 16 * 4 + work;
  EXPECT_NE(FailureOf(ShowOf({"a", "b", "a"}), needed - 1).find("MiB"), std::string::npos);
  EXPECT_EQ(platform.decodes.load(), 0);
  // One decode at a time where two would not fit, two where they do.
  for (const std::uint64_t limit : {needed, needed + work - 1, needed + work}) {
    platform.threadStarts = 0;
    EXPECT_EQ(FailureOf(ShowOf({"a", "b", "a"}), limit), "no failure");
    EXPECT_EQ(platform.threadStarts.load(), limit == needed + work ? 1 : 0) << limit - needed;
  }
  EXPECT_EQ(platform.decodes.load(), 6);
}

TEST(DecodersWithin, AsManyDecodesAtOnceAsFitTheLargestCountedFirst) {
  ShowData show;
  show.PictureWidth = 16;
  show.PictureHeight = 16;
  const std::uint64_t base = 100 + 3 * 16 * 16 * 4;  // held pictures and the surfaces
  const struct {
    std::uint64_t limit;  // 0: none
    unsigned threads;
    std::vector<std::uint64_t> costs;
    int decoders;  // -1: refused
  } cases[] = {
      {0, 8, {5, 3, 8}, 3},  // one per picture at most
      {0, 2, {5, 3, 8}, 2},
      {base + 8 - 1, 8, {5, 3, 8}, -1},
      {base + 8, 8, {5, 3, 8}, 1},
      {base + 8 + 5 - 1, 8, {5, 3, 8}, 1},
      {base + 8 + 5, 8, {5, 3, 8}, 2},
      {base + 8 + 5 + 3 - 1, 8, {5, 3, 8}, 2},
      {base + 8 + 5 + 3, 8, {3, 8, 5}, 3},
      {base + 8 + 5 + 3, 2, {5, 3, 8}, 2},
      {base, 8, {}, 1},
      {base - 1, 8, {}, -1},
  };
  for (const auto& c : cases) {
    int got = -1;
    try {
      got = static_cast<int>(DecodersWithin(show, 100, c.costs, c.threads, c.limit));
    } catch (const ShowFailure& failure) {
      EXPECT_NE(failure.Description().find("MiB"), std::string::npos);
    }
    EXPECT_EQ(got, c.decoders) << c.limit << " with " << c.threads << " threads";
  }
}

TEST_F(Decoding, SlidesNamingOneFileShareOnePicture) {
  Put("a", SolidPng(5, 3, 0xFF0000));
  Put("b", SolidPng(2, 2, 0x0000FF));
  const std::vector<PictureRef> pictures = DecodeSlidePictures(platform, ShowOf({"a", "b", "a", "a"}), temp, 4);
  ASSERT_EQ(pictures.size(), 4u);
  EXPECT_EQ(pictures[0], pictures[2]);
  EXPECT_EQ(pictures[0], pictures[3]);
  EXPECT_NE(pictures[0], pictures[1]);
  EXPECT_EQ(pictures[0]->Width, 5);
  EXPECT_EQ(pictures[1]->At(1, 1), 0x0000FFu);
  EXPECT_EQ(platform.decodes.load(), 2);
}

TEST_F(Decoding, TheFirstFailingSlideInSlideOrderIsReported) {
  // Many good pictures and failures of every kind further on, decoded on several threads.
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    names.push_back("good" + std::to_string(i));
    Put(names.back(), SolidPng(8, 8, 0x123456));
  }
  Put("junk", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
  Put("huge", PngHeader(20000, 20000));
  const struct {
    std::vector<std::string> tail;
    std::string expected;
  } cases[] = {
      {{"missing", "junk", "huge"}, "missing"},
      {{"junk", "missing", "huge"}, "junk"},
      {{"huge", "junk", "missing"}, "huge"},
      {{"../escape", "junk"}, "Slide 40"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> all = names;
    all.insert(all.end(), c.tail.begin(), c.tail.end());
    for (int run = 0; run < 3; ++run) {
      const std::string failure = FailureOf(ShowOf(all));
      EXPECT_NE(failure.find(c.expected), std::string::npos) << c.expected << ": " << failure;
    }
  }
  ShowData beyond = ShowOf({"good0"});
  for (const std::int32_t count : {2, 0x7FFFFFFF}) {  // the count alone sizes nothing
    beyond.SlideCount = count;
    EXPECT_NE(FailureOf(beyond).find("Slide 1 has no stored record"), std::string::npos);
  }
}

TEST(DecodingWork, TheDecodersWorkingCopiesAreCountedAsLargeAsTheyAre) {
  HeadlessPlatform platform;
  const std::string dir = platform.OwnTempDir();
  const auto headerOf = [](const std::string& path) {
    const std::unique_ptr<ReadableFile> file = HeadlessPlatform().OpenForReading(path);
    return ReadPictureHeader(*file);
  };
  // SDL2_image's own surface for GIFs and BMPs of every depth, odd sizes.
  const struct {
    const char* what;
    std::string arguments;
  } surfaces[] = {
      {"gif", "-size 7x5 gradient:red-blue GIF:"},
      {"4-bit bmp", "-size 7x5 gradient:red-blue -colors 16 -type Palette BMP3:"},
      {"8-bit bmp", "-size 7x5 gradient:red-blue -type Palette BMP3:"},
      {"24-bit bmp", "-size 7x5 gradient:red-blue -type TrueColor BMP3:"},
      {"32-bit bmp with alpha", "-size 7x5 gradient:red-blue -alpha on -channel A -evaluate set 50% BMP:"},
  };
  for (const auto& c : surfaces) {
    const std::string path = dir + "surface";
    const std::string made = "convert " + c.arguments + "'" + path + "'";
    ASSERT_EQ(std::system(made.c_str()), 0) << made;
    SDL_Surface* loaded = IMG_Load(path.c_str());
    ASSERT_NE(loaded, nullptr) << c.what;
    const std::uint64_t surface = static_cast<std::uint64_t>(loaded->pitch) * static_cast<std::uint64_t>(loaded->h);
    SDL_FreeSurface(loaded);
    const PictureHeader header = headerOf(path);
    EXPECT_EQ(decode::DecodingWorkBytes(header) - DecodingRowBytes(*header.Size), surface) << c.what;
  }
  // The JPEG library's coefficient buffer: blocks of 64 two-byte
  // coefficients, the rows and columns of each component's blocks rounded up
  // to its sampling factors; none for a picture decoded row by row.
  const struct {
    const char* what;
    std::string arguments;
    std::uint64_t coefficients;
  } jpegs[] = {
      {"baseline", "-size 33x17 gradient:red-blue -sampling-factor 2x2", 0},
      {"progressive, chroma halved", "-size 33x17 gradient:red-blue -sampling-factor 2x2 -interlace JPEG",
       (6 * 4 + 3 * 2 + 3 * 2) * 128},
      {"progressive", "-size 33x17 gradient:red-blue -sampling-factor 1x1 -interlace JPEG", 3 * 5 * 3 * 128},
      {"progressive grey", "-size 33x17 gradient:gray10-gray90 -colorspace Gray -interlace JPEG", 5 * 3 * 128},
  };
  for (const auto& c : jpegs) {
    const std::string path = dir + "picture.jpg";
    const std::string made = "convert " + c.arguments + " '" + path + "'";
    ASSERT_EQ(std::system(made.c_str()), 0) << made;
    const PictureHeader header = headerOf(path);
    EXPECT_EQ(header.JpegCoefficientBytes, c.coefficients) << c.what;
    EXPECT_EQ(decode::DecodingWorkBytes(header), c.coefficients + DecodingRowBytes(*header.Size)) << c.what;
  }
  // A PNG is decoded row by row straight into the pixels.
  const std::string png = dir + "picture.png";
  ASSERT_EQ(std::system(("convert -size 7x5 xc:red 'PNG24:" + png + "'").c_str()), 0);
  EXPECT_EQ(decode::DecodingWorkBytes(headerOf(png)), DecodingRowBytes({7, 5}));
}

}  // namespace
}  // namespace slidesaver
