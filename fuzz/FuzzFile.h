// The fuzzer's input as a readable file.
#pragma once

#include <cstring>

#include "platform/Platform.h"

namespace slidesaver::fuzzing {

// Serves the fuzzer's bytes as a file without copying them, so the buffer must outlive this
// object.
class InputFile : public ReadableFile {
 public:
  InputFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, void* destination, std::size_t n) override {
    // Testing offset first keeps the subtraction from wrapping. With size 10, offset 8 and n 3, 3
    // > 2 refuses the read.
    if (offset > size_ || n > size_ - offset) return false;
    if (n != 0) std::memcpy(destination, data_ + offset, n);
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace slidesaver::fuzzing
