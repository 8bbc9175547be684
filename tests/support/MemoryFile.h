// A readable file held in memory, counting what is read from it.
#pragma once

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "show/ShowData.h"
#include "show/ShowDataFile.h"

namespace slidesaver::testing {

class MemoryFile : public ReadableFile {
 public:
  // Takes the bytes by value and moves them in, so the file owns its contents and the caller's
  // string need not live on.
  explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(std::uint64_t offset, void* destination, std::size_t n) override {
    // Recorded before the range check, so a refused read also lowers the offset and adds to the
    // total.
    lowestOffsetRead = std::min<std::uint64_t>(lowestOffsetRead, offset);
    bytesRead += n;
    // Subtracting avoids the overflow that offset + n could have. With 10 bytes held, offset 8 and
    // n 2 pass; n 3 fails.
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    std::memcpy(destination, bytes_.data() + offset, n);
    return true;
  }
  // Starts at the largest value so that the first read replaces it.
  std::uint64_t lowestOffsetRead = ~std::uint64_t{0};
  std::uint64_t bytesRead = 0;

 private:
  std::string bytes_;
};

inline std::string EncodeBlock(const ShowData& show) {
  std::ostringstream out;
  WriteShowBlock(out, show);
  return out.str();
}

inline std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace slidesaver::testing
