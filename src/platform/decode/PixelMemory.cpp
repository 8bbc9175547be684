#include "platform/decode/PixelMemory.h"

#include <algorithm>
#include <mutex>

namespace slidesaver::decode {

namespace {

constexpr std::size_t kKeptAtMost = 2;
// Memory of larger pictures (above 16 megapixels) is freed: the pictures a
// show decodes ahead are screen-sized, and a camera photo's would stay
// resident for nothing.
constexpr std::size_t kLargestKept = std::size_t{64} << 20;

// Pictures are decoded on several threads and let go on any.
struct Kept {
  std::mutex mutex;
  std::vector<std::vector<Pixel>> memories;
};

Kept& TheKept() {
  static Kept* kept = new Kept;  // never destroyed: a picture may be let go while the program ends
  return *kept;
}

void GiveBack(std::vector<Pixel> pixels) {
  if (pixels.capacity() == 0 || pixels.capacity() * sizeof(Pixel) > kLargestKept) return;
  Kept& kept = TheKept();
  std::lock_guard lock(kept.mutex);
  if (kept.memories.size() < kKeptAtMost) {
    kept.memories.push_back(std::move(pixels));
    return;
  }
  // Full: keep the larger memories, free the smallest.
  auto smallest = std::min_element(kept.memories.begin(), kept.memories.end(),
                                   [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
  if (smallest->capacity() < pixels.capacity()) std::swap(*smallest, pixels);
}

}  // namespace

std::vector<Pixel> TakePixelMemory(std::size_t count) {
  std::vector<Pixel> pixels;
  {
    Kept& kept = TheKept();
    std::lock_guard lock(kept.mutex);
    // The smallest that holds count, so a larger one stays for a larger picture.
    auto best = kept.memories.end();
    for (auto it = kept.memories.begin(); it != kept.memories.end(); ++it) {
      if (it->capacity() >= count && (best == kept.memories.end() || it->capacity() < best->capacity())) best = it;
    }
    if (best != kept.memories.end()) {
      pixels = std::move(*best);
      kept.memories.erase(best);
    }
  }
  // Growing within the capacity sets only the new tail; shrinking writes nothing.
  pixels.resize(count);
  return pixels;
}

PictureRef SharePicture(std::unique_ptr<Picture> picture) {
  return PictureRef(picture.release(), [](const Picture* released) {
    std::unique_ptr<Picture> owned(const_cast<Picture*>(released));
    GiveBack(std::move(owned->Pixels));
  });
}

std::uint64_t KeptPixelMemoryBound(std::uint64_t largestPicture) {
  return kKeptAtMost * (largestPicture > kLargestKept ? 0 : largestPicture);
}

std::size_t KeptPixelMemories() {
  Kept& kept = TheKept();
  std::lock_guard lock(kept.mutex);
  return kept.memories.size();
}

}  // namespace slidesaver::decode
