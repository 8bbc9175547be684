// Writes COUNT photo-like pictures of WIDTHxHEIGHT into DIR, each a different
// landscape, on every core: the input of pack_photos.py. FORMAT is jpg
// (quality 90, the default) or png (opaque, level 1); files are named
// PREFIXNNNN.FORMAT (PREFIX "photo" by default), and the prefix seeds the
// pictures, so folders made with different prefixes hold no two alike.
//
//   make_bench_photos DIR COUNT WIDTH HEIGHT [FORMAT [PREFIX]]
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "authoring/content/PictureMakers.h"
#include "authoring/pictures/PictureEncoders.h"

int main(int argc, char** argv) {
  using namespace slidesaver::authoring;
  if (argc < 5 || argc > 7) {
    std::fprintf(stderr, "usage: make_bench_photos DIR COUNT WIDTH HEIGHT [jpg|png [PREFIX]]\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const int count = std::atoi(argv[2]), width = std::atoi(argv[3]), height = std::atoi(argv[4]);
  const std::string format = argc > 5 ? argv[5] : "jpg";
  const std::string prefix = argc > 6 ? argv[6] : "photo";
  if (format != "jpg" && format != "png") {
    std::fprintf(stderr, "make_bench_photos: FORMAT is jpg or png\n");
    return 2;
  }
  std::uint32_t seed = 2166136261u;
  for (const char c : prefix) seed = (seed ^ static_cast<unsigned char>(c)) * 16777619u;
  std::filesystem::create_directories(dir);
  std::atomic<int> next{0};
  const auto work = [&] {
    for (int i = next++; i < count; i = next++) {
      slidesaver::Picture picture = Landscape(width, height, 6.0 + 12.0 * i / std::max(count, 1));
      ScatterBubbles(picture, 40, seed + static_cast<std::uint32_t>(i));
      const FileBytes bytes = format == "png" ? EncodePng(picture, 1) : EncodeJpeg(picture, {90});
      char name[64];
      std::snprintf(name, sizeof name, "%s%04d.%s", prefix.c_str(), i, format.c_str());
      std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
    }
  };
  std::vector<std::jthread> pool;
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency() / 2); ++t) pool.emplace_back(work);
  return 0;
}
