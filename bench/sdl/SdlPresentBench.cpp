// The cost of one make-visible of the canvas on the SDL platform, next to a
// bare SDL update-render-present (a streaming texture of the same size, on
// SDL's default renderer and on its software renderer) measured in the same
// run. Needs an X server; run it
// through present_ratio.py, which starts Xvfb and reports the ratios.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Surface.h"
#include "platform/sdl/SdlPlatform.h"

namespace {

using slidesaver::Point;

struct IgnoredInput : slidesaver::InputSink {
  void KeyDown() override {}
  void MouseDown(Point) override {}
  void MouseMove(Point) override {}
  void StopRequested() override {}
};

void BM_PresentCanvas(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  char program[] = "slidesaver";
  char* argv[] = {program, nullptr};
  slidesaver::sdl::SdlPlatform platform(1, argv);
  IgnoredInput input;
  platform.CreateShowWindow(input);
  const slidesaver::ScreenSize screen = platform.GetScreenSize();
  slidesaver::Surface canvas;
  canvas.Place(screen.Width / 2 - width / 2, screen.Height / 2 - height / 2, width, height);
  canvas.SetBackColor(0x00336699);
  canvas.Clear();
  platform.ShowWindow();
  platform.RedrawWindow();
  platform.DoEvents(1);
  std::int32_t colour = 0;
  for (auto _ : state) {
    // A fresh colour each frame, so every present carries new pixels.
    canvas.SetBackColor(colour++ & 0xFFFFFF);
    state.PauseTiming();
    canvas.Clear();
    state.ResumeTiming();
    platform.PresentCanvas(canvas);
  }
  platform.DestroyShowWindow();
  state.SetLabel("window surface");
}

// rendererFlags 0: SDL's default renderer (OpenGL where there is one);
// SDL_RENDERER_SOFTWARE: SDL's software renderer.
void BareUpdateRenderPresent(benchmark::State& state, Uint32 rendererFlags) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Window* window = SDL_CreateWindow("bare", 0, 0, width, height, SDL_WINDOW_BORDERLESS);
  SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, rendererFlags) : nullptr;
  SDL_Texture* texture = renderer != nullptr ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                                                 SDL_TEXTUREACCESS_STREAMING, width, height)
                                             : nullptr;
  if (texture == nullptr) {
    state.SkipWithError(SDL_GetError());
  } else {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::uint32_t colour = 0;
    for (auto _ : state) {
      state.PauseTiming();
      std::fill(pixels.begin(), pixels.end(), colour++ & 0xFFFFFFu);
      state.ResumeTiming();
      SDL_UpdateTexture(texture, nullptr, pixels.data(), width * 4);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
    }
    state.SetLabel(std::string("renderer ") + info.name);
  }
  if (texture != nullptr) SDL_DestroyTexture(texture);
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  if (window != nullptr) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void BM_BareUpdateRenderPresent(benchmark::State& state) { BareUpdateRenderPresent(state, 0); }
void BM_BareUpdateRenderPresentSoftware(benchmark::State& state) {
  BareUpdateRenderPresent(state, SDL_RENDERER_SOFTWARE);
}

}  // namespace

BENCHMARK(BM_PresentCanvas)->Args({640, 480})->Args({1920, 1080})->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareUpdateRenderPresent)
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareUpdateRenderPresentSoftware)
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
