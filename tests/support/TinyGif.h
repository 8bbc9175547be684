// A 2 x 2 GIF written by hand (red, green / blue, white): a four-colour global
// table, one image descriptor and its LZW data. The tests and the fuzzers'
// seed corpus both start from it.
#pragma once

#include <cstdint>
#include <vector>

namespace slidesaver::testing {

inline std::vector<std::uint8_t> TinyGif() {
  return {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x81, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255,
          0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 3, 0x84, 0x1D, 0x05, 0, 0x3B};
}

}  // namespace slidesaver::testing
