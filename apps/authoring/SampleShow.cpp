/*
 * Builds a complete sample show in memory, with drawn pictures, an encoded tune and slide records,
 * and can write it out as a file. Build fills the slide records first, then encodes the pictures
 * at falling quality until the block fits, and pads one picture to reach the exact length.
 * SampleShowData keeps that result, SampleShowFile puts filler before its written block, and
 * WriteSampleShow saves those bytes. The fixed lengths depend on one another, so a change to
 * slides, pictures or tune can make the build throw.
 */
#include "SampleShow.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Manifest.h"
#include "MidiTune.h"
#include "PictureEncoders.h"
#include "PictureMakers.h"
#include "ShowFile.h"
#include "show/ShowDataFile.h"

namespace slidesaver::authoring {

namespace {

constexpr int kCanvasWidth = 640, kCanvasHeight = 480;

// Which earlier slide's picture a slide shows again, if any.
int RepeatedSlide(int slide) {
  // Ten slides, 7, 10 and so on to 34, show picture 4. With 35, 37 and 38 that makes 13 repeats,
  // leaving 26 of the 39 slides with a picture of their own.
  if (slide >= 7 && slide <= 34 && (slide - 7) % 3 == 0) return 4;
  if (slide == 35) return 3;
  if (slide == 37) return 1;
  if (slide == 38) return 0;
  return -1;
}

constexpr int kSlides = 39;
// The last slide with a picture of its own, as 37 and 38 are repeats; Build puts the block's
// padding into it. It must stay a slide for which RepeatedSlide gives -1.
constexpr int kLastPicture = 36;

// Full-canvas pictures are drawn one pixel up and left; the smaller ones sit inside a frame.
bool IsFullCanvas(int slide) { return !(slide % 4 == 1 || slide == 4); }

Picture DrawPicture(int slide) {
  const bool full = IsFullCanvas(slide);
  const int w = full ? kCanvasWidth : 573, h = full ? kCanvasHeight : 402;
  // The product is unsigned and wraps at 32 bits, so each slide gets a fixed, widely spread seed:
  // slide 2 gives 1013904226. The same slide is thus seeded alike on every run.
  const auto seed = static_cast<std::uint32_t>(slide * 2654435761u);
  const double hue = slide * 47.0;
  switch (slide % 6) {
    case 0: return Landscape(w, h, (slide % 5) / 4.0);
    case 1: {
      Picture p = RadialGradient(w, h, HsvColor(hue, 0.3, 1.0), HsvColor(hue + 120, 0.8, 0.5));
      ScatterBubbles(p, 8 + slide % 7, seed);
      return p;
    }
    case 2: {
      Picture p = Stripes(w, h, HsvColor(hue, 0.6, 0.9), HsvColor(hue + 180, 0.3, 1.0), 30 + slide, slide * 13.0);
      FillCircle(p, w / 2.0, h / 2.0, h / 4.0, HsvColor(hue + 60, 0.7, 1.0));
      return p;
    }
    case 3: {
      Picture p = LinearGradient(w, h, HsvColor(hue, 0.7, 0.9), HsvColor(hue + 90, 0.7, 0.4), slide * 20.0);
      ScatterBubbles(p, 12, seed);
      return p;
    }
    case 4: return Rings(w, h, HsvColor(hue, 0.8, 0.3), HsvColor(hue + 40, 0.4, 1.0), 18 + slide % 9);
    default: {
      Picture p = Checkerboard(w, h, HsvColor(hue, 0.25, 1.0), HsvColor(hue + 30, 0.35, 0.9), 32);
      ScatterBubbles(p, 10, seed);
      return p;
    }
  }
}

// The smallest JPEG of a black 640 x 480 picture: progressive scans keep
// the all-zero coefficients to a bit or so per block.
FileBytes FirstPicture() {
  const Picture black = SolidPicture(kCanvasWidth, kCanvasHeight, 0);
  for (bool grayscale : {false, true}) {
    FileBytes jpeg = EncodeJpeg(black, {75, true, grayscale});
    // JPEG padding needs a segment of at least four bytes, two for the marker and two for its
    // length. So the encoded file must hit the target exactly or leave four bytes or more: 1308
    // will do, 1310 will not. Colour is tried first, then grayscale.
    if (jpeg.size() + 4 <= kSampleFirstPictureLength || jpeg.size() == kSampleFirstPictureLength) {
      return PadJpegToSize(std::move(jpeg), kSampleFirstPictureLength);
    }
  }
  throw std::runtime_error("the first picture does not fit its size");
}

ShowData Build() {
  ShowData show;
  show.PictureWidth = kCanvasWidth;
  show.PictureHeight = kCanvasHeight;
  show.BackColor = 0;
  show.SlideCount = kSlides;
  show.BgmFileName = "bgm.midi";
  show.BgmFileData = EncodeMidi(DemoTune(), kSampleMusicLength);

  for (int i = 0; i < kSlides; ++i) {
    SlideInfo slide;
    // Name and offsets follow the picture shown, not the slide: slide 10 is named "4" and takes
    // picture 4's place at (33, 38).
    const int shown = RepeatedSlide(i) >= 0 ? RepeatedSlide(i) : i;
    slide.FileName = std::to_string(shown);
    // Past the first slide the times run from 1500 to under 4000 ms: slide 7 gets 1500 + 2590 %
    // 2500 = 1590.
    slide.ShowTime = i == 0 ? 1000 : 1500 + (i * 370) % 2500;
    slide.OffsetX = IsFullCanvas(shown) ? -1 : 33;
    slide.OffsetY = IsFullCanvas(shown) ? -1 : 38;
    slide.EffectNo = (i * 7 + 3) % 11;
    if (RepeatedSlide(i) >= 0) slide.FileData = PicturePlaceholder();
    show.Slides.push_back(std::move(slide));
  }

  std::map<int, Picture> drawn;
  // Each picture is drawn once and kept, since the loop below may encode it at several qualities.
  // Slide 0 is left out because FirstPicture supplies its bytes.
  for (int i = 1; i < kSlides; ++i) {
    if (RepeatedSlide(i) < 0) drawn.emplace(i, DrawPicture(i));
  }
  show.Slides[0].FileData = FirstPicture();

  // The largest quality at which everything fits; the last picture's padding
  // then makes the block come out at its length exactly.
  for (int quality = 90; quality >= 10; quality -= 5) {
    for (auto& [index, picture] : drawn) show.Slides[static_cast<std::size_t>(index)].FileData = EncodeJpeg(picture, {quality});
    const std::uint64_t length = ShowBlockLength(show);
    if (length > kSampleBlockLength) continue;
    const std::uint64_t missing = kSampleBlockLength - length;
    // A gap of one to three bytes is too small for a padding segment, so a lower quality is tried,
    // although this one fits.
    if (missing > 0 && missing < 4) continue;
    StoredBytes& last = show.Slides[kLastPicture].FileData;
    last = PadJpegToSize(last.Held(), static_cast<std::size_t>(last.Length() + missing));
    return show;
  }
  throw std::runtime_error("the pictures do not fit the block");
}

}  // namespace

const ShowData& SampleShowData() {
  // The static is built on the first call, even with several threads calling. If Build throws,
  // nothing is kept and the next call tries again.
  static const ShowData show = Build();
  return show;
}

const std::vector<std::uint8_t>& SampleShowFile() {
  static const std::vector<std::uint8_t> file = [] {
    const std::string filler = "slidesaver player part (filler) ";
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kSampleFileLength);
    for (std::uint64_t i = 0; i < kSamplePlayerLength; ++i) bytes.push_back(static_cast<std::uint8_t>(filler[i % filler.size()]));
    std::ostringstream block;
    WriteShowBlock(block, SampleShowData());
    const std::string text = block.str();
    bytes.insert(bytes.end(), text.begin(), text.end());
    // 53248 bytes of filler and a block of 368406 must make 421654; the check catches constants
    // that no longer agree.
    if (bytes.size() != kSampleFileLength) throw std::logic_error("sample show length " + std::to_string(bytes.size()));
    return bytes;
  }();
  return file;
}

void WriteSampleShow(const std::filesystem::path& path) {
  const std::vector<std::uint8_t>& bytes = SampleShowFile();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw AuthoringError("cannot write " + path.string());
}

}  // namespace slidesaver::authoring
