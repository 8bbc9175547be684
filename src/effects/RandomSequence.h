// The program's one source of uniform random values in [0, 1), used only by
// the random tiles transition. It starts from a fixed state and is never
// reseeded, so every run of the program, on every platform and compiler,
// draws the same sequence.
#pragma once

#include <cstdint>

namespace slidesaver {

// SplitMix64 (Steele, Lea and Flood): a 64-bit counter stepped by the golden
// ratio constant and scrambled; each value keeps the top 53 bits as a double.
class RandomSequence {
 public:
  static constexpr std::uint64_t kStartState = 0x736C696465736176ull;  // "slidesav"

  double Next() {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
  }

  void Reset() { state_ = kStartState; }

 private:
  std::uint64_t state_ = kStartState;
};

}  // namespace slidesaver
