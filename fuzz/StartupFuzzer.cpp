// Any bytes as a program file, through the whole start-up path up to the
// decoded pictures: the reader, the extraction into a private directory, the
// decoding with its limits (all at once, and then ahead of the show by
// threads with a budget of less than one picture, moving through every slide
// twice), and the removal.
#include <SDL.h>

#include <filesystem>
#include <fstream>

#include "platform/ShowFailure.h"
#include "platform/headless/HeadlessPlatform.h"
#include "player/PictureDecoding.h"
#include "player/SlidePictures.h"
#include "show/ShowDataFile.h"
#include "startup/MediaFiles.h"

namespace {

// Pictures a fuzz input may make the decoder allocate, in all.
constexpr std::uint64_t kMemoryLimit = 256ull << 20;

}  // namespace

// The decoder's library keeps its error text in memory it allocates once per
// thread on first use; make that happen before the leak checks watch.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SDL_SetError("start");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace slidesaver;
  static HeadlessPlatform platform;
  static const std::string temp = platform.OwnTempDir() + "temp/";
  static const std::string program = platform.OwnTempDir() + "show.scr";
  std::filesystem::create_directories(temp);
  {
    std::ofstream out(program, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const ShowData show = ReadShowDataFile(platform, program).Show;
  ExtractMedia(platform, show, temp, program);
  try {
    const std::vector<PictureRef> pictures = DecodeSlidePictures(platform, show, temp, 1, kMemoryLimit);
    for (const PictureRef& picture : pictures) {
      if (!picture || picture->Pixels.size() != static_cast<std::size_t>(picture->Width) * picture->Height) {
        std::abort();
      }
    }
  } catch (const ShowFailure&) {
    // A bad show ends in the error box; that is the expected way out.
  }
  try {
    SlidePictures ahead(platform, show, temp, 1, 2, kMemoryLimit);
    const std::int64_t slides = show.SlideCount;
    for (std::int64_t step = 0; step < 2 * slides; ++step) {
      const auto slide = static_cast<std::int32_t>(step % slides);
      ahead.MoveTo(slide);
      const PictureRef picture = ahead.At(slide);
      if (!picture || picture->Pixels.size() != static_cast<std::size_t>(picture->Width) * picture->Height) {
        std::abort();
      }
    }
  } catch (const ShowFailure&) {
  }
  RemovePictures(platform, show, temp);
  // Nothing may have been written outside the temporary directory.
  for (const auto& entry : std::filesystem::directory_iterator(platform.OwnTempDir())) {
    const std::string name = entry.path().filename().string();
    if (name != "temp" && name != "show.scr") std::abort();
  }
  std::filesystem::remove_all(temp);
  return 0;
}
