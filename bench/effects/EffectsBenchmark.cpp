// The drawing cost of each transition per frame: the copies only. The
// platform presents nothing and its clock jumps past any frame interval at
// every reading, so every frame yields once and goes on at once. Beside it,
// the cost of drawing a slide's picture, opaque and with transparency.
//
// Each transition's result also gives per_frame_copies: the time per frame as
// a ratio to one plain copy of a whole frame (one CopyRect of the canvas),
// measured in the same run, so the figure holds from one machine and load to
// another.
//   cmake --preset release && cmake --build --preset release --target effects_bench
//   build/release/bench/effects/effects_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "effects/EffectModule.h"
#include "platform/Platform.h"
#include "platform/Surface.h"
#include "support/NullPlatform.h"

namespace slidesaver {
namespace {

// The clock jumps past any frame interval at every reading.
struct DrawingOnlyPlatform final : testing::NullPlatform {
  DrawingOnlyPlatform() : NullPlatform(1000) {}
};

void FillPattern(Surface& surface, int width, int height, Pixel seed) {
  Picture picture;
  picture.Width = width;
  picture.Height = height;
  picture.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::size_t k = 0; k < picture.Pixels.size(); ++k) picture.Pixels[k] = seed ^ static_cast<Pixel>(k * 2654435761u);
  surface.Place(0, 0, width, height);
  surface.DrawPicture(picture, 0, 0);
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Seconds per plain copy of the whole of source onto canvas, over a tenth of a second at least.
double FrameCopySeconds(Surface& canvas, const Surface& source) {
  std::uint64_t copies = 0;
  const Clock::time_point start = Clock::now();
  Clock::time_point now = start;
  while (now - start < std::chrono::milliseconds(100)) {
    for (int i = 0; i < 16; ++i) canvas.CopyRect(0, 0, canvas.Width(), canvas.Height(), source, 0, 0);
    benchmark::DoNotOptimize(canvas.Image().Pixels.data());
    benchmark::ClobberMemory();
    copies += 16;
    now = Clock::now();
  }
  return Seconds(now - start) / static_cast<double>(copies);
}

// Time per frame of one whole transition (opening and closing copies included).
void TransitionPerFrame(benchmark::State& state) {
  const auto code = static_cast<std::int32_t>(state.range(0));
  const int width = static_cast<int>(state.range(1));
  const int height = static_cast<int>(state.range(2));
  const EffectInfo* effect = FindEffect(code);
  DrawingOnlyPlatform platform;
  const std::int16_t endFlag = 0;
  RandomSequence random;
  EffectContext context{platform, endFlag, random};
  Surface canvas, outgoing, incoming;
  canvas.Place(0, 0, width, height);
  FillPattern(outgoing, width, height, 0x00112233u);
  FillPattern(incoming, width, height, 0x00445566u);
  const std::uint64_t frames = TransitionFrames(code, width, height);
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    effect->run(context, canvas, outgoing, incoming);
    benchmark::DoNotOptimize(canvas.Image().Pixels.data());
    benchmark::ClobberMemory();
  }
  const double perFrame =
      Seconds(Clock::now() - start) / (static_cast<double>(state.iterations()) * static_cast<double>(frames));
  state.counters["per_frame_copies"] = perFrame / FrameCopySeconds(canvas, incoming);
  state.SetLabel(std::string(effect->procedure) + ", " + std::to_string(frames) + " frames");
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(frames),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void Sizes(benchmark::internal::Benchmark* bench) {
  for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1920, 1080}}) {
    for (std::int64_t code = 1; code <= 10; ++code) bench->Args({code, width, height});
  }
}

BENCHMARK(TransitionPerFrame)->Apply(Sizes)->ArgNames({"code", "w", "h"})->Unit(benchmark::kMicrosecond);

// One full-canvas picture drawn on a surface: a row copy when it is opaque,
// every pixel composited over the background colour when it has transparency.
void DrawPicture(benchmark::State& state) {
  const bool transparent = state.range(0) != 0;
  const int width = static_cast<int>(state.range(1));
  const int height = static_cast<int>(state.range(2));
  Picture picture;
  picture.Width = width;
  picture.Height = height;
  picture.HasAlpha = transparent;
  picture.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::size_t k = 0; k < picture.Pixels.size(); ++k) {
    const Pixel colour = static_cast<Pixel>(k * 2654435761u) & 0x00FFFFFFu;
    picture.Pixels[k] = transparent ? colour | (static_cast<Pixel>(k % 256) << 24) : colour;
  }
  Surface surface;
  surface.SetBackColor(0x00804020);
  surface.Place(0, 0, width, height);
  for (auto _ : state) {
    surface.DrawPicture(picture, 0, 0);
    benchmark::DoNotOptimize(surface.Image().Pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(transparent ? "transparent" : "opaque");
}

BENCHMARK(DrawPicture)
    ->Args({0, 1920, 1080})
    ->Args({1, 1920, 1080})
    ->ArgNames({"alpha", "w", "h"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace slidesaver

BENCHMARK_MAIN();
