// Writes COUNT photo-like JPEG files of WIDTHxHEIGHT (quality 90) into DIR,
// each a different landscape, on every core: the input of pack_photos.py.
//
//   make_bench_photos DIR COUNT WIDTH HEIGHT
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "PictureEncoders.h"
#include "PictureMakers.h"

int main(int argc, char** argv) {
  using namespace slidesaver::authoring;
  if (argc != 5) {
    std::fprintf(stderr, "usage: make_bench_photos DIR COUNT WIDTH HEIGHT\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const int count = std::atoi(argv[2]), width = std::atoi(argv[3]), height = std::atoi(argv[4]);
  std::filesystem::create_directories(dir);
  std::atomic<int> next{0};
  const auto work = [&] {
    for (int i = next++; i < count; i = next++) {
      slidesaver::Picture picture = Landscape(width, height, 6.0 + 12.0 * i / std::max(count, 1));
      ScatterBubbles(picture, 40, static_cast<std::uint32_t>(i));
      const FileBytes jpeg = EncodeJpeg(picture, {90});
      char name[32];
      std::snprintf(name, sizeof name, "photo%03d.jpg", i);
      std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
                                                        static_cast<std::streamsize>(jpeg.size()));
    }
  };
  std::vector<std::jthread> pool;
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) pool.emplace_back(work);
  return 0;
}
