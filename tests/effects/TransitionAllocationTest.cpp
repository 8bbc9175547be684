// A transition allocates nothing: not per frame, not per call. Counted with a
// replaced global operator new, in a test program of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "effects/EffectModule.h"
#include "platform/Platform.h"
#include "platform/Surface.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace slidesaver {
namespace {

// Presents nothing; the clock moves 7 ms per reading, so frames take several yields.
class QuietPlatform final : public Platform {
 public:
  std::string ArgumentText() override { return {}; }
  std::string ProgramDirectory() override { return {}; }
  std::string ProgramFileName() override { return {}; }
  char PathSeparator() const override { return '/'; }
  bool AcquireSingleInstance() override { return true; }
  std::string TemporaryPath() override { return {}; }
  void ShowMessageBox(std::string_view, std::string_view, MessageIcon) override {}
  std::unique_ptr<ReadableFile> OpenForReading(const std::string&) override { return nullptr; }
  bool FileExists(const std::string&) override { return false; }
  bool RemoveFile(const std::string&) override { return false; }
  bool WriteNewFile(const std::string&, std::span<const std::uint8_t>) override { return false; }
  PictureRef LoadPicture(const std::string&) override { return nullptr; }
  void CreateShowWindow(InputSink&) override {}
  void DestroyShowWindow() override {}
  ScreenSize GetScreenSize() override { return {}; }
  void PlaceCanvas(int, int, int, int) override {}
  void ShowWindow() override {}
  void RedrawWindow() override {}
  void SetWindowTopMost() override {}
  void PresentCanvas(const Surface&) override { ++presented; }
  void DoEvents(std::uint32_t) override {}
  int ShowCursor(bool) override { return 0; }
  Point GetCursorPos() override { return {}; }
  std::uint32_t GetTickCount() override { return tick += 7; }
  std::uint32_t SendMediaCommand(const char*, char*, std::uint32_t) override { return 0; }

  std::uint32_t tick = 0;
  long presented = 0;
};

TEST(TransitionAllocation, NoTransitionAllocates) {
  QuietPlatform platform;
  const std::int16_t endFlag = 0;
  RandomSequence random;
  EffectContext context{platform, endFlag, random};
  Surface canvas, outgoing, incoming;
  for (Surface* surface : {&canvas, &outgoing, &incoming}) surface->Place(0, 0, 333, 211);
  for (const EffectInfo& effect : Effects()) {
    const long presentedBefore = platform.presented;
    const long before = allocations.load();
    effect.run(context, canvas, outgoing, incoming);
    const long during = allocations.load() - before;
    EXPECT_EQ(during, 0) << effect.procedure;
    EXPECT_EQ(platform.presented - presentedBefore, static_cast<long>(TransitionFrames(effect.code, 333, 211)));
  }
}

}  // namespace
}  // namespace slidesaver
