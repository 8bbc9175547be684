/*
 * Generates a complete sample show from code and packs it into a show file. MakeDemoShow creates a
 * temporary directory, has WriteDemoSources fill it with the encoded pictures, the tune and a JSON
 * manifest, then builds the show from that manifest and writes it out. The manifest refers to its
 * files by bare name, so they sit beside it in one directory. Slide order carries meaning, because
 * a slide's index also becomes its transition number. Failures to write a file surface as
 * AuthoringError.
 */
#include "authoring/content/DemoShow.h"

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "authoring/AuthoringError.h"
#include "authoring/Manifest.h"
#include "authoring/ShowFile.h"
#include "authoring/content/PictureMakers.h"
#include "authoring/music/MidiTune.h"
#include "authoring/pictures/PictureEncoders.h"

namespace slidesaver::authoring {

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640, kHeight = 480;

// Opening is not checked separately: a stream that failed to open stays in a failed state, so the
// test after the write catches that too.
void WriteBytes(const fs::path& path, const FileBytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw AuthoringError("cannot write " + path.string());
}

// One manifest entry before it is written. The offset is JSON because it holds either the string
// "center" or an [x, y] array.
struct DemoSlide {
  std::string file;
  FileBytes bytes;
  int time;
  nlohmann::json offset;
};

// Inserting, removing or reordering entries shifts the transition number of the slides after them;
// the eleven here get 0 to 10. The rings picture is 720x560 on a 640x480 canvas, so its offset of
// -40, -40 is half the excess on each axis.
std::vector<DemoSlide> DemoSlides() {
  std::vector<DemoSlide> slides;
  const auto center = nlohmann::json("center");

  slides.push_back({"sunset.png", EncodePng(Landscape(kWidth, kHeight, 0.35)), 2500, center});

  slides.push_back({"rainbow.jpg", EncodeJpeg(HueSweep(kWidth, kHeight), {90}), 2000, center});

  Picture glow = RadialGradient(480, 360, MakePixel(255, 236, 170), MakePixel(220, 70, 120));
  // Radii shrink 150, 122, 94, 66, 38, so each translucent disc lies inside the previous one and
  // the tints build up towards the middle.
  for (int i = 0; i < 5; ++i) {
    FillCircle(glow, 240, 180, 150 - i * 28, HsvColor(40 + i * 60, 0.5, 1.0), 0.35);
  }
  slides.push_back({"glow.png", EncodePng(glow), 2500, center});

  Picture stripes = Stripes(kWidth, kHeight, MakePixel(30, 150, 200), MakePixel(250, 245, 230), 48, 30);
  FillCircle(stripes, 320, 240, 130, MakePixel(255, 200, 40));
  FillCircle(stripes, 320, 240, 90, MakePixel(230, 80, 60));
  slides.push_back({"stripes.bmp", EncodeBmp(stripes), 2000, center});

  Picture board = Checkerboard(400, 300, MakePixel(250, 230, 200), MakePixel(240, 170, 150), 25);
  ScatterBubbles(board, 14, 11u);
  slides.push_back({"bubbles.gif", EncodeGif(board), 3000, center});

  slides.push_back({"night.jpg", EncodeJpeg(Landscape(kWidth, kHeight, 0.0), {88}), 2500, center});

  // Larger than the canvas, placed so that its middle shows.
  slides.push_back({"rings.jpg",
                    EncodeJpeg(Rings(720, 560, MakePixel(40, 20, 90), MakePixel(120, 220, 230), 24), {90}), 2000,
                    nlohmann::json::array({-40, -40})});

  Picture dusk = LinearGradient(560, 420, MakePixel(250, 120, 80), MakePixel(60, 40, 140), 90);
  ScatterBubbles(dusk, 10, 5u);
  slides.push_back({"dusk.gif", EncodeGif(dusk), 2500, center});

  Picture sea = LinearGradient(kWidth, kHeight, MakePixel(20, 170, 170), MakePixel(10, 60, 110), 60);
  ScatterBubbles(sea, 24, 23u);
  slides.push_back({"sea.png", EncodePng(sea), 2000, center});

  slides.push_back({"morning.jpg", EncodeJpeg(Landscape(kWidth, kHeight, 0.8), {90}), 3000, center});

  Picture pastel = Checkerboard(320, 240, MakePixel(200, 230, 250), MakePixel(250, 220, 235), 40);
  for (int i = 0; i < 6; ++i) FillCircle(pastel, 40 + i * 48, 120, 20, HsvColor(i * 60, 0.6, 0.95));
  slides.push_back({"pastel.bmp", EncodeBmp(pastel), 2500, center});
  return slides;
}

struct TemporaryDirectory {
  TemporaryDirectory() {
    std::random_device device;
    for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
      const fs::path candidate = fs::temp_directory_path() / ("slidesaver-demo-" + std::to_string(device()));
      std::error_code error;
      // create_directory returns false without an error when the directory already exists, so path
      // is set only for one newly made here. That matters because the destructor deletes the whole
      // tree.
      if (fs::create_directory(candidate, error)) path = candidate;
    }
    if (path.empty()) throw AuthoringError("cannot create a temporary directory");
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

}  // namespace

// The directory must already exist, since opening a file stream does not create it. Files already
// there under the same names are overwritten.
fs::path WriteDemoSources(const fs::path& dir) {
  nlohmann::json manifest;
  manifest["canvas"] = {{"width", kWidth}, {"height", kHeight}};
  manifest["background"] = "#101820";
  WriteBytes(dir / "tune.mid", EncodeMidi(DemoTune()));
  manifest["music"] = {{"file", "tune.mid"}, {"name", "bgm.midi"}};
  nlohmann::json slides = nlohmann::json::array();
  std::vector<DemoSlide> pictures = DemoSlides();
  for (std::size_t code = 0; code < pictures.size(); ++code) {
    WriteBytes(dir / pictures[code].file, pictures[code].bytes);
    slides.push_back({{"picture", pictures[code].file},
                      {"time", pictures[code].time},
                      {"offset", pictures[code].offset},
                      {"transition", static_cast<int>(code)}});
  }
  manifest["slides"] = std::move(slides);
  const fs::path manifestPath = dir / "manifest.json";
  std::ofstream out(manifestPath, std::ios::trunc);
  out << manifest.dump(2) << "\n";
  if (!out) throw AuthoringError("cannot write " + manifestPath.string());
  return manifestPath;
}

// The temporary directory is declared first so that it outlives building and writing the show, and
// it is removed even when one of those steps throws.
void MakeDemoShow(const fs::path& player, const fs::path& out) {
  TemporaryDirectory sources;
  const fs::path manifest = WriteDemoSources(sources.path);
  WriteShowFile(player, BuildShowFromManifest(manifest).show, out);
}

}  // namespace slidesaver::authoring
