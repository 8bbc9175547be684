// Reading a large show (500 MB, 10,000 slides) from a file in the page cache
// through the start-up reader, against a plain memcpy of the same size, and
// the memory the read holds at its peak; then reading and extracting it.
//
// Reports per benchmark the throughput (bytes_per_second); at the end the
// reader's speed as a ratio of memcpy's and the peak of allocated bytes
// during one read relative to the file's size.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "platform/headless/HeadlessPlatform.h"
#include "show/ShowDataFile.h"
#include "startup/MediaFiles.h"

namespace {

// --- A counting allocator: every operator new goes through it. ---
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};
constexpr std::size_t kHeader = 16;  // keeps the size and the alignment of new

void* CountedAllocate(std::size_t size) {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  const std::size_t now = liveBytes.fetch_add(size) + size;
  std::size_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + kHeader;
}

void CountedFree(void* pointer) noexcept {
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - kHeader;
  liveBytes.fetch_sub(*static_cast<std::size_t*>(block));
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
void operator delete(void* pointer) noexcept { CountedFree(pointer); }
void operator delete[](void* pointer) noexcept { CountedFree(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { CountedFree(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { CountedFree(pointer); }

namespace {

using slidesaver::ShowData;
using slidesaver::SlideInfo;

constexpr int kSlides = 10000;
constexpr std::size_t kPictureBytes = 50000;  // 10,000 x 50,000 bytes: 500 MB of pictures

// The show file, written once per process into the temporary directory.
struct LargeShow {
  LargeShow() {
    path = (std::filesystem::temp_directory_path() / ("slidesaver-bench-" + std::to_string(std::random_device{}()) + ".scr")).string();
    ShowData show;
    show.PictureWidth = 640;
    show.PictureHeight = 480;
    show.SlideCount = kSlides;
    show.BgmFileName = "bgm.midi";
    show.BgmFileData = std::vector<std::uint8_t>(11203, 0x4D);
    std::mt19937 random(1);
    for (int i = 0; i < kSlides; ++i) {
      std::vector<std::uint8_t> picture(kPictureBytes);
      for (std::size_t b = 0; b < kPictureBytes; b += 64) picture[b] = static_cast<std::uint8_t>(random());
      SlideInfo slide{std::to_string(i) + ".jpg", 2000, 0, 0, i % 11, std::move(picture)};
      show.Slides.push_back(std::move(slide));
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string player(53248, '\x7f');
    out.write(player.data(), static_cast<std::streamsize>(player.size()));
    slidesaver::WriteShowBlock(out, show);
    out.close();
    size = std::filesystem::file_size(path);
  }
  ~LargeShow() { std::remove(path.c_str()); }
  std::string path;
  std::uint64_t size = 0;
};

LargeShow& Show() {
  static LargeShow show;
  return show;
}

std::map<std::string, double> secondsPerIteration;
double peakOverFile = 0;

void BM_ReadShowDataFile(benchmark::State& state) {
  LargeShow& show = Show();
  slidesaver::HeadlessPlatform platform;
  {
    // Once outside the timing, so the file is in the page cache.
    const auto warm = slidesaver::ReadShowDataFile(platform, show.path);
    if (!warm.Ok()) state.SkipWithError(warm.Reason.c_str());
  }
  std::size_t peakDuringRead = 0;
  for (auto _ : state) {
    const std::size_t before = liveBytes.load();
    peakBytes.store(before);
    auto result = slidesaver::ReadShowDataFile(platform, show.path);
    benchmark::DoNotOptimize(result.Show.Slides.data());
    peakDuringRead = std::max(peakDuringRead, peakBytes.load() - before);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * show.size));
  peakOverFile = static_cast<double>(peakDuringRead) / static_cast<double>(show.size);
  state.counters["file_MB"] = static_cast<double>(show.size) / 1e6;
  state.counters["peak_MB"] = static_cast<double>(peakDuringRead) / 1e6;
  state.counters["peak_per_file_byte"] = peakOverFile;
}
BENCHMARK(BM_ReadShowDataFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading and extracting every picture into a temporary directory, as the
// player's start-up does: the bytes are copied from the file a chunk at a time.
double extractPeakMB = 0;
void BM_ReadAndExtract(benchmark::State& state) {
  LargeShow& show = Show();
  slidesaver::HeadlessPlatform platform;
  const std::string temp = platform.OwnTempDir() + "media/";
  std::filesystem::create_directory(temp);
  std::size_t peakDuring = 0;
  for (auto _ : state) {
    const std::size_t before = liveBytes.load();
    peakBytes.store(before);
    const auto result = slidesaver::ReadShowDataFile(platform, show.path);
    slidesaver::ExtractMedia(platform, result.Show, temp, show.path);
    peakDuring = std::max(peakDuring, peakBytes.load() - before);
    state.PauseTiming();
    slidesaver::RemovePictures(platform, result.Show, temp);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * show.size));
  extractPeakMB = static_cast<double>(peakDuring) / 1e6;
  state.counters["peak_MB"] = extractPeakMB;
}
BENCHMARK(BM_ReadAndExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MemcpySameSize(benchmark::State& state) {
  const std::size_t size = Show().size;
  std::vector<char> source(size, 1), destination(size);
  std::memcpy(destination.data(), source.data(), size);  // pages touched before timing
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), size);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_MemcpySameSize)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same copy into memory allocated afresh for each read, as a reader must:
// the page faults of new memory are part of any read of a show.
void BM_MemcpyIntoFreshMemory(benchmark::State& state) {
  const std::size_t size = Show().size;
  std::vector<char> source(size, 1);
  for (auto _ : state) {
    std::unique_ptr<char[]> destination(new char[size]);
    std::memcpy(destination.get(), source.data(), size);
    benchmark::DoNotOptimize(destination.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_MemcpyIntoFreshMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each run's real time per iteration for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        secondsPerIteration[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto read = secondsPerIteration.find("BM_ReadShowDataFile");
  const auto copy = secondsPerIteration.find("BM_MemcpySameSize");
  const auto fresh = secondsPerIteration.find("BM_MemcpyIntoFreshMemory");
  if (read != secondsPerIteration.end() && copy != secondsPerIteration.end() && fresh != secondsPerIteration.end()) {
    const double mb = static_cast<double>(Show().size) / 1e6;
    std::printf("read %.0f MB/s, memcpy %.0f MB/s: the read takes %.2f times as long as memcpy\n", mb / read->second,
                mb / copy->second, read->second / copy->second);
    std::printf("memcpy into fresh memory %.0f MB/s: the read takes %.2f times as long\n", mb / fresh->second,
                read->second / fresh->second);
    std::printf("peak allocated during one read: %.3f bytes per file byte\n", peakOverFile);
    std::printf("peak allocated during one read and extraction of the %.0f MB show: %.2f MB\n", mb, extractPeakMB);
  }
  return 0;
}
