// SHA-256 (FIPS 180-4), for fingerprints of stored files in `info`.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace slidesaver::authoring {

class Sha256 {
 public:
  Sha256();
  void Update(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, 32> Final();

 private:
  void Block(const std::uint8_t* block);
  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;
};

// The digest as 64 lower-case hex digits.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);
std::string DigestHex(const std::array<std::uint8_t, 32>& digest);

}  // namespace slidesaver::authoring
