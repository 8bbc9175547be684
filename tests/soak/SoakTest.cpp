// A long show: 2,000 slides of 1 ms with every transition code, for 200,000
// frames on the headless clock. The heap must not grow once the show runs,
// and a stop request must end it within one frame.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>

#include "player/Form1.h"
#include "startup/MediaFiles.h"
#include "support/TestShows.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SLIDESAVER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SLIDESAVER_ASAN 1
#endif

#ifdef SLIDESAVER_ASAN
// Exported by the AddressSanitizer runtime (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
static std::size_t HeapInUse() { return __sanitizer_get_current_allocated_bytes(); }
#else
#include <malloc.h>
static std::size_t HeapInUse() { return mallinfo2().uordblks; }
#endif

namespace slidesaver {
namespace {

TEST(Soak, TwoHundredThousandFramesInConstantMemory) {
  HeadlessPlatform platform;
  const std::string temp = platform.OwnTempDir() + "temp/";
  std::filesystem::create_directory(temp);

  ProgramState state;
  ShowData& show = state.ShowData;
  show.PictureWidth = 48;
  show.PictureHeight = 36;
  show.BackColor = 0x00102030;
  for (int i = 0; i < 2000; ++i) {
    const std::int32_t code = i % 12 - 1;  // -1 and 0 to 10: every way out of a slide
    if (i < 16) {
      show.Slides.push_back(testing::SolidSlide(std::to_string(i), 20 + i, 10 + i, 0x010203u * (i + 1), 1, code,
                                                i - 4, i - 3));
    } else {
      show.Slides.push_back({std::to_string(i % 16), 1, i % 7 - 3, i % 5 - 2, code, {0}});
    }
  }
  show.SlideCount = 2000;
  state.TempDir = temp;
  ExtractMedia(platform, show, temp);

  platform.SetRecordFrames(false);
  constexpr std::size_t kFrames = 200000;
  constexpr std::size_t kSettled = 20000;
  std::size_t heapSettled = 0;
  std::size_t heapLast = 0;
  std::size_t frames = 0;
  platform.SetFrameObserver([&](std::uint32_t, const Surface&) {
    ++frames;
    if (frames == kSettled) heapSettled = HeapInUse();
    if (frames == kFrames) {
      heapLast = HeapInUse();
      platform.RequestStop();
    }
  });
  Form1 form(platform, state, [&] { RemovePictures(platform, show, temp); });
  form.Open();
  form.Close();

  EXPECT_TRUE(platform.MessageBoxes().empty());
  // The stop came in the yield after frame kFrames: at most one frame more.
  EXPECT_GE(platform.FrameCount(), kFrames);
  EXPECT_LE(platform.FrameCount(), kFrames + 1);
  EXPECT_EQ(heapLast, heapSettled) << "the heap grew by " << static_cast<long long>(heapLast - heapSettled)
                                   << " bytes while the show ran";
  EXPECT_EQ(platform.CursorCount(), 0);
  EXPECT_TRUE(testing::ListDirectory(temp).empty());
}

}  // namespace
}  // namespace slidesaver
