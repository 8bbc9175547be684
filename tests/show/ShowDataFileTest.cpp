#include "show/ShowDataFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

#include "platform/headless/HeadlessPlatform.h"
#include "support/MemoryFile.h"

// The largest single allocation made while a reader test watches, so that a
// refused count is shown to be refused before anything is allocated for it.
namespace {
std::atomic<bool> watching{false};
std::atomic<std::size_t> largestAllocation{0};
}  // namespace

void* operator new(std::size_t size) {
  if (watching.load(std::memory_order_relaxed) && size > largestAllocation.load(std::memory_order_relaxed)) {
    largestAllocation.store(size, std::memory_order_relaxed);
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace slidesaver {
namespace {

using testing::Bytes;
using testing::EncodeBlock;
using testing::MemoryFile;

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

void PutInt32(std::string& bytes, std::size_t offset, std::int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF);
}

void PutUInt16(std::string& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

TEST(ShowDataFile, ReadsTheBlockAfterThePlayerPartAndNothingBeforeIt) {
  const ShowData show = TwoSlideShow();
  const std::string player(53248, '\x90');
  MemoryFile file(player + EncodeBlock(show));
  const ShowReadResult result = ReadShowData(file);
  ASSERT_TRUE(result.Ok()) << result.Reason;
  EXPECT_EQ(WithHeldBytes(file, result.Show), show);
  EXPECT_EQ(file.lowestOffsetRead, player.size());
  // The bytes stay in the file: the show keeps where they lie.
  const StoredBytes& picture = result.Show.Slides[0].FileData;
  ASSERT_TRUE(picture.InProgramFile());
  EXPECT_EQ(picture.Offset(), player.size() + 16 + 2 + 8 + 10 + 8 + 10 + 2 + 1 + 16 + 10);
  EXPECT_EQ(picture.Length(), 12u);
  // Bytes kept as a place are not held: asking for them is an error, not an
  // empty list, and bytes held have no place.
  EXPECT_THROW(picture.Held(), std::logic_error);
  EXPECT_THROW(show.Slides[0].FileData.Offset(), std::logic_error);
  // The repeated slide reads as a slide whose data is the one-byte placeholder.
  EXPECT_EQ(ReadStoredBytes(file, result.Show.Slides[1].FileData), std::vector<std::uint8_t>{0});
}

TEST(ShowDataFile, AcceptedLayouts) {
  // A file that is nothing but a block is read from offset 0.
  {
    MemoryFile file(EncodeBlock(TwoSlideShow()));
    EXPECT_EQ(WithHeldBytes(file, ReadShowData(file).Show), TwoSlideShow());
  }
  // Bytes between the last record and the trailer are ignored.
  {
    std::string block = EncodeBlock(TwoSlideShow());
    block.insert(block.size() - 4, "junk junk");
    PutInt32(block, block.size() - 4, static_cast<std::int32_t>(block.size()));
    MemoryFile file(block);
    EXPECT_EQ(WithHeldBytes(file, ReadShowData(file).Show), TwoSlideShow());
  }
  // A show without slides and without music.
  {
    ShowData empty;
    empty.PictureWidth = 320;
    MemoryFile file(EncodeBlock(empty));
    const ShowReadResult result = ReadShowData(file);
    EXPECT_TRUE(result.Ok());
    EXPECT_EQ(WithHeldBytes(file, result.Show), empty);
  }
  // Counts are bytes: three characters taking five bytes.
  {
    ShowData show = TwoSlideShow();
    show.Slides[0].FileName = "\xc3\xa9t\xc3\xa9";
    const std::string block = EncodeBlock(show);
    EXPECT_EQ(static_cast<unsigned char>(block[16 + 2 + 8 + 10 + 8 + 10]), 5u);
    MemoryFile file(block);
    EXPECT_EQ(ReadShowData(file).Show.Slides[0].FileName, "\xc3\xa9t\xc3\xa9");
  }
  // Records beyond SlideCount are read and kept; a SlideCount beyond them too.
  for (std::int32_t count : {1, 5}) {
    ShowData show = TwoSlideShow();
    show.SlideCount = count;
    MemoryFile file(EncodeBlock(show));
    EXPECT_EQ(WithHeldBytes(file, ReadShowData(file).Show), show) << count;
  }
}

struct Malformed {
  const char* what;
  std::function<void(std::string&)> damage;  // applied to a block of TwoSlideShow()
};

// Offsets in the encoded TwoSlideShow() block.
constexpr std::size_t kMusicName = 16;             // u16 count, "bgm.midi"
constexpr std::size_t kMusicArray = 16 + 2 + 8;    // u16 dims, i32 count, i32 lower bound
constexpr std::size_t kSlideArray = kMusicArray + 10 + 8;
constexpr std::size_t kFirstSlide = kSlideArray + 10;
constexpr std::size_t kFirstSlideData = kFirstSlide + 2 + 1 + 16;

TEST(ShowDataFile, EveryMalformedBlockLeavesTheShowEmptyWithAReason) {
  const Malformed cases[] = {
      {"shorter than 4 bytes", [](std::string& b) { b = "abc"; }},
      {"empty file", [](std::string& b) { b.clear(); }},
      {"block length 0", [](std::string& b) { PutInt32(b, b.size() - 4, 0); }},
      {"negative block length", [](std::string& b) { PutInt32(b, b.size() - 4, -5); }},
      {"block length past the file", [](std::string& b) { PutInt32(b, b.size() - 4, static_cast<std::int32_t>(b.size() + 1)); }},
      {"block too short for its header", [](std::string& b) { b = std::string(8, '\0'); PutInt32(b, 4, 8); }},
      {"music name past the end", [](std::string& b) { PutUInt16(b, kMusicName, 0xFFFF); }},
      {"music array of 0 dimensions", [](std::string& b) { PutUInt16(b, kMusicArray, 0); }},
      {"music array lower bound 1", [](std::string& b) { PutInt32(b, kMusicArray + 6, 1); }},
      {"negative music count", [](std::string& b) { PutInt32(b, kMusicArray + 2, -1); }},
      {"music count past the end", [](std::string& b) { PutInt32(b, kMusicArray + 2, 0x7FFFFFFF); }},
      {"negative slide count", [](std::string& b) { PutInt32(b, kSlideArray + 2, -1); }},
      {"slide count past the end", [](std::string& b) { PutInt32(b, kSlideArray + 2, 0x7FFFFFFF); }},
      {"slide name past the end", [](std::string& b) { PutUInt16(b, kFirstSlide, 60000); }},
      {"slide data count past the end", [](std::string& b) { PutInt32(b, kFirstSlideData + 2, 0x7FFFFFF0); }},
      {"negative slide data count", [](std::string& b) { PutInt32(b, kFirstSlideData + 2, -100); }},
      // Counts that the bytes left could hold only if a record took less than
      // its smallest size (an empty name, four numbers, an empty array: 28 bytes).
      {"slide count of one record a byte", [](std::string& b) {
         b.insert(b.size() - 4, std::string(200000, '\x55'));
         PutInt32(b, b.size() - 4, static_cast<std::int32_t>(b.size()));
         PutInt32(b, kSlideArray + 2, static_cast<std::int32_t>(b.size() - kFirstSlide));
       }},
      {"slide count one past what the bytes left hold", [](std::string& b) {
         b.insert(b.size() - 4, std::string(200000, '\x55'));
         PutInt32(b, b.size() - 4, static_cast<std::int32_t>(b.size()));
         PutInt32(b, kSlideArray + 2, static_cast<std::int32_t>((b.size() - kFirstSlide) / 28 + 1));
       }},
      // A count the bytes left could hold at the smallest record size, over
      // junk: the records are kept as they are read, not made for the count.
      {"slide count that only records of the smallest size fit, over junk", [](std::string& b) {
         b.insert(b.size() - 4, std::string(200000, '\x55'));
         PutInt32(b, b.size() - 4, static_cast<std::int32_t>(b.size()));
         PutInt32(b, kSlideArray + 2, static_cast<std::int32_t>((b.size() - kFirstSlide) / 28));
       }},
      {"cut inside the last record", [](std::string& b) {
         b.resize(b.size() - 10);
         PutInt32(b, b.size() - 4, static_cast<std::int32_t>(b.size()));
       }},
  };
  for (const Malformed& c : cases) {
    std::string bytes = EncodeBlock(TwoSlideShow());
    c.damage(bytes);
    MemoryFile file(bytes);
    largestAllocation = 0;
    watching = true;
    const ShowReadResult result = ReadShowData(file);
    watching = false;
    EXPECT_FALSE(result.Ok()) << c.what;
    EXPECT_EQ(result.Show, ShowData{}) << c.what;
    EXPECT_EQ(result.Reason.find('\n'), std::string::npos) << c.what;
    // Nothing beyond the reader's fixed buffer and the file's own size.
    EXPECT_LE(largestAllocation.load(), std::max<std::size_t>(bytes.size(), 64 * 1024 + 1024)) << c.what;
  }
}

// Fields longer than the reader's 64 KiB buffer, names of the longest length,
// and fields that start and end at every kind of place in the buffer.
TEST(ShowDataFile, BlocksLargerThanTheReadBufferReadBackExactly) {
  const auto patterned = [](std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131 + (i >> 9) * 7 + seed) & 0xFF);
    return bytes;
  };
  const auto name = [&](std::size_t size, unsigned seed) {
    const std::vector<std::uint8_t> bytes = patterned(size, seed);
    return std::string(bytes.begin(), bytes.end());
  };
  ShowData show;
  show.PictureWidth = 1920;
  show.PictureHeight = 1080;
  show.BackColor = 0x00ABCDEF;
  show.BgmFileName = name(65535, 1);
  show.BgmFileData = patterned(300007, 2);
  const std::size_t sizes[] = {65536, 65535, 1, 0, 200003, 65537, 131072, 3};
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    const auto seed = static_cast<unsigned>(10 + i);
    show.Slides.push_back({name(i % 2 == 0 ? 65535 : 1 + i * 4099, seed), static_cast<std::int32_t>(i * 1000) - 3,
                           -static_cast<std::int32_t>(i), static_cast<std::int32_t>(i) * 7, static_cast<std::int32_t>(i),
                           patterned(sizes[i], seed + 100)});
  }
  show.SlideCount = static_cast<std::int32_t>(show.Slides.size());
  const std::string player(70001, '\x90');
  const std::string block = EncodeBlock(show);
  ASSERT_GT(block.size(), 16u * 64 * 1024);
  MemoryFile file(player + block);
  const ShowReadResult result = ReadShowData(file);
  ASSERT_TRUE(result.Ok()) << result.Reason;
  EXPECT_TRUE(WithHeldBytes(file, result.Show) == show);  // not EXPECT_EQ: its message would print megabytes
  EXPECT_EQ(file.lowestOffsetRead, player.size());
}

TEST(ShowDataFile, StoredBytesAreReadFromTheirPlaceAndNothingOutsideTheFile) {
  MemoryFile file("abcdef");
  const struct {
    std::uint64_t offset, length;
    const char* bytes;  // nullptr: refused
  } cases[] = {
      {0, 6, "abcdef"}, {1, 5, "bcdef"}, {2, 2, "cd"}, {6, 0, ""},
      {0, 7, nullptr},  {1, 6, nullptr}, {7, 0, nullptr}, {~std::uint64_t{0}, 2, nullptr},
  };
  for (const auto& c : cases) {
    const StoredBytes place = StoredBytes::InFile(c.offset, c.length);
    const std::string what = std::to_string(c.offset) + "+" + std::to_string(c.length);
    if (c.bytes != nullptr) {
      EXPECT_EQ(ReadStoredBytes(file, place), Bytes(c.bytes)) << what;
    } else {
      EXPECT_THROW(ReadStoredBytes(file, place), std::runtime_error) << what;
    }
  }
  EXPECT_EQ(ReadStoredBytes(file, StoredBytes{7, 8}), (std::vector<std::uint8_t>{7, 8}));  // held: as they are
}

TEST(ShowDataFile, AFileThatCannotBeOpenedIsARefusal) {
  HeadlessPlatform platform;
  const ShowReadResult result = ReadShowDataFile(platform, platform.OwnTempDir() + "no-such.scr");
  EXPECT_FALSE(result.Ok());
  EXPECT_EQ(result.Show, ShowData{});
}

TEST(ShowDataFile, TheWriterRefusesWhatTheFormatCannotHold) {
  ShowData show = TwoSlideShow();
  show.Slides[0].FileName.assign(70000, 'a');
  std::ostringstream out;
  EXPECT_THROW(WriteShowBlock(out, show), std::length_error);
  EXPECT_TRUE(out.str().empty());
}

}  // namespace
}  // namespace slidesaver
