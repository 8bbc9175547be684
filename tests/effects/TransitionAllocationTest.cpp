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
#include "support/NullPlatform.h"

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
struct QuietPlatform final : testing::NullPlatform {
  QuietPlatform() : NullPlatform(7) {}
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
