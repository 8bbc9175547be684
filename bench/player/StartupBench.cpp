// Start-up to the first visible frame, on the headless platform with real
// files and the Linux decoder: serial against parallel decoding, for the
// sample-like show and for 200 JPEG pictures of 1920 x 1080; and the peak
// memory of the sample-like show against its decoded pictures.
//
//   build/release/bench/player/startup_bench [runs]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PictureEncoders.h"
#include "PictureMakers.h"
#include "SampleShow.h"
#include "platform/headless/HeadlessPlatform.h"
#include "show/ShowDataFile.h"
#include "startup/Module1.h"

namespace {

using namespace slidesaver;
using Clock = std::chrono::steady_clock;

// Times the player from the start of Main to its first observed frame, and weighs the memory this
// takes. main writes two show files into a temporary directory, and CompareDecoding then plays
// each through SecondsToFirstFrame, alternating one decoding thread with the setting 0, and prints
// the medians. Peak memory is a high-water mark of a whole process, which the timing runs have
// already raised, so PeakKilobytes starts this program again with --run-show or --idle and reads
// back the number that child prints.
void WriteProgramFile(const std::filesystem::path& path, const ShowData& show) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string player(53248, '\x90');
  out.write(player.data(), static_cast<std::streamsize>(player.size()));
  WriteShowBlock(out, show);
}

ShowData BigJpegShow() {
  ShowData show;
  show.PictureWidth = 1920;
  show.PictureHeight = 1080;
  for (int i = 0; i < 200; ++i) {
    Picture picture = authoring::LinearGradient(1920, 1080, authoring::HsvColor(i * 7.0, 0.8, 0.9),
                                                authoring::HsvColor(i * 7.0 + 120, 0.7, 0.5), i * 3.0);
    authoring::ScatterBubbles(picture, 40, static_cast<std::uint32_t>(i + 1));
    // The index serves as file name, so all 200 names differ, and i % 11 cycles through 0 to 10:
    // slide 12 gets 1.
    show.Slides.push_back({std::to_string(i), 1000, 0, 0, i % 11, authoring::EncodeJpeg(picture)});
  }
  show.SlideCount = 200;
  return show;
}

// Seconds from Main's start to the first make-visible of the canvas.
double SecondsToFirstFrame(const std::filesystem::path& programFile, unsigned threads) {
  HeadlessPlatform platform;
  platform.SetProgramFile(programFile.parent_path().string(), programFile.filename().string());
  platform.SetArgumentText("/S");
  platform.SetDecodeThreads(threads);
  platform.SetRecordFrames(false);
  ProgramState state;
  // The clock starts after the platform is set up, so only the work inside Main is counted.
  const Clock::time_point start = Clock::now();
  Clock::time_point first{};
  platform.SetFrameObserver([&](std::uint32_t, const Surface&) {
    // A default time_point marks "no frame yet"; the test keeps a later frame from overwriting the
    // first one's time.
    if (first == Clock::time_point{}) first = Clock::now();
    state.EndFlag = -1;
    platform.RequestStop();
  });
  Main(platform, state);
  return std::chrono::duration<double>(first - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // An even count yields the upper of the two middle values: five runs take index 2, two runs take
  // index 1, the slower. The list must not be empty, which main ensures by asking for at least one
  // run.
  return values[values.size() / 2];
}

void CompareDecoding(const char* name, const std::filesystem::path& programFile, int runs) {
  std::vector<double> serial;
  std::vector<double> parallel;
  for (int i = 0; i < runs; ++i) {
    // Both modes run in each round, so a slow drift in the machine's load falls on both series
    // alike.
    serial.push_back(SecondsToFirstFrame(programFile, 1));
    parallel.push_back(SecondsToFirstFrame(programFile, 0));
  }
  const double s = Median(serial);
  const double p = Median(parallel);
  std::printf("%-28s serial %8.1f ms   parallel %8.1f ms   serial/parallel %5.2f   (%u cores)\n", name, s * 1e3,
              p * 1e3, s / p, std::thread::hardware_concurrency());
}

// This process's peak resident memory (VmHWM), in kilobytes.
long OwnPeakKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // rfind from position 0 matches only at the line's start. The offset 6 skips "VmHWM:", and
    // atol passes over the blanks and stops at the unit, so "VmHWM:  51234 kB" gives 51234.
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// The peak resident memory of a fresh process (this program again) that runs
// the show to its first frame, or that only starts the platform.
long PeakKilobytes(const std::filesystem::path& programFile, bool runShow) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // popen hands the text to a shell, so the quotes keep a path with spaces in one piece.
  const std::string command =
      "'" + self + "' " + (runShow ? "--run-show" : "--idle") + " '" + programFile.string() + "'";
  FILE* child = popen(command.c_str(), "r");
  if (child == nullptr) return -1;
  long kilobytes = -1;
  if (std::fscanf(child, "%ld", &kilobytes) != 1) kilobytes = -1;
  pclose(child);
  return kilobytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--run-show") {
    SecondsToFirstFrame(argv[2], 0);
    // The mark never falls, so it still shows the show's peak although its platform and state are
    // already destroyed.
    std::printf("%ld\n", OwnPeakKilobytes());
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--idle") {
    // The platform is built but not used, so that its own cost lands in the baseline.
    HeadlessPlatform platform;
    std::printf("%ld\n", OwnPeakKilobytes());
    return 0;
  }
  // Text that is no number becomes 0 in atoi and is raised to 1; without an argument there are 5
  // runs.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  HeadlessPlatform scratch;
  const std::filesystem::path dir = scratch.OwnTempDir();

  const std::filesystem::path sample = dir / "sample.scr";
  authoring::WriteSampleShow(sample);
  const std::filesystem::path big = dir / "big.scr";
  WriteProgramFile(big, BigJpegShow());

  CompareDecoding("sample-like show (26 JPEG)", sample, runs);
  CompareDecoding("200 JPEG of 1920 x 1080", big, std::max(1, runs / 2));

  // The decoded size of the sample show's distinct pictures.
  const ShowData& show = authoring::SampleShowData();
  std::set<std::string> names;
  std::uint64_t decoded = 0;
  for (const SlideInfo& slide : show.Slides) {
    if (!names.insert(slide.FileName).second) continue;
    const std::filesystem::path file = dir / ("probe-" + slide.FileName);
    const std::vector<std::uint8_t>& bytes = slide.FileData.Held();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // LoadPicture opens it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const PictureRef picture = scratch.LoadPicture(file.string());
    decoded += static_cast<std::uint64_t>(picture->Width) * picture->Height * sizeof(Pixel);
  }
  const long baseline = PeakKilobytes(sample, false);
  const long peak = PeakKilobytes(sample, true);
  const double extraMb = (peak - baseline) / 1024.0;
  const double decodedMb = static_cast<double>(decoded) / (1024.0 * 1024.0);
  std::printf("peak resident: idle start %ld KB, sample-like show %ld KB\n", baseline, peak);
  // The verdict allows 16 MB on top of the decoded pictures. It is only printed: the exit code
  // stays 0 either way.
  std::printf("sample-like show peak memory: %.1f MB above an idle start; decoded distinct pictures %.1f MB; "
              "budget %.1f MB: %s\n",
              extraMb, decodedMb, decodedMb + 16, extraMb <= decodedMb + 16 ? "within" : "OVER");
  return 0;
}
