// Writes the fuzzers' seed corpus: shows made by the project's writer, with
// small pictures of every supported format, and malformed variants of them.
//   make_seed_corpus DIR
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "show/ShowDataFile.h"
#include "support/TinyGif.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace slidesaver;

// Builds one good show from a tiny gradient saved as PNG, JPEG and BMP plus a ready-made GIF, and
// derives the malformed seeds from it. Most variants copy the show and change a few fields before
// Block serializes it; others cut or patch the serialized bytes. Names and contents collect in a
// list, which is written out at the end, one file per seed.
Bytes Encode(SDL_Surface* surface, const std::function<int(SDL_Surface*, SDL_RWops*)>& save) {
  Bytes bytes(1 << 20);
  SDL_RWops* out = SDL_RWFromMem(bytes.data(), static_cast<int>(bytes.size()));
  save(surface, out);
  // The stream's position is the encoded length. It can still be asked here because the save
  // callbacks pass 0 for "free the stream", which leaves closing to this function.
  bytes.resize(static_cast<std::size_t>(SDL_RWtell(out)));
  SDL_RWclose(out);
  return bytes;
}

SDL_Surface* Gradient(int w, int h) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
  auto* p = static_cast<std::uint8_t*>(s->pixels);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Rows are stepped by pitch, since SDL may pad them: 8 pixels need 24 bytes, but a row may
      // take more.
      std::uint8_t* q = p + y * s->pitch + x * 3;
      q[0] = static_cast<std::uint8_t>(x * 255 / w);
      q[1] = static_cast<std::uint8_t>(y * 255 / h);
      q[2] = 128;
    }
  }
  return s;
}

std::string Block(const ShowData& show) {
  std::ostringstream out;
  WriteShowBlock(out, show);
  return std::string(64, '\x90') + out.str();
}

void Put(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seed_corpus DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);

  SDL_Surface* picture = Gradient(8, 6);
  const Bytes png = Encode(picture, [](SDL_Surface* s, SDL_RWops* o) { return IMG_SavePNG_RW(s, o, 0); });
  const Bytes jpeg = Encode(picture, [](SDL_Surface* s, SDL_RWops* o) { return IMG_SaveJPG_RW(s, o, 0, 50); });
  const Bytes bmp = Encode(picture, [](SDL_Surface* s, SDL_RWops* o) { return SDL_SaveBMP_RW(s, o, 0); });
  SDL_FreeSurface(picture);
  const Bytes gif = slidesaver::testing::TinyGif();

  ShowData show;
  show.PictureWidth = 8;
  show.PictureHeight = 6;
  show.BackColor = 0x00204080;
  show.BgmFileName = "bgm.midi";
  show.BgmFileData = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
  // The list mixes in edge values: the name "0" twice, "A" and "a" differing only in case, a
  // negative number in the second field, and 11 and -1 in the fifth.
  show.Slides = {{"0", 100, 0, 0, 3, png},     {"1", 50, -1, -1, 5, jpeg}, {"2", 0, 2, 1, 0, bmp},
                 {"3", -1, 0, 0, 9, gif},      {"0", 10, 0, 0, 10, {0}},   {"A", 1, 0, 0, 11, png},
                 {"a", 1, 0, 0, -1, jpeg}};
  show.SlideCount = static_cast<std::int32_t>(show.Slides.size());
  std::vector<std::pair<std::string, std::string>> seeds;
  seeds.push_back({"show", Block(show)});

  ShowData silent = show;
  silent.BgmFileName.clear();
  silent.BgmFileData = StoredBytes();
  seeds.push_back({"silent", Block(silent)});

  ShowData traversal = show;
  traversal.Slides[1].FileName = "../x";
  traversal.Slides[2].FileName = "C:\\x";
  seeds.push_back({"traversal", Block(traversal)});

  ShowData beyond = show;
  // Two more than the seven slides the block holds.
  beyond.SlideCount = 9;
  seeds.push_back({"slide-count-beyond", Block(beyond)});

  // Pictures whose headers promise more than they hold.
  ShowData bombs = show;
  Bytes bigPng = png;
  // A PNG's width is the big-endian number at bytes 16 to 19, so 00 01 00 08 turns 8 into 65544.
  bigPng[16] = 0x00;
  bigPng[17] = 0x01;  // width 65536 + ...
  bombs.Slides[0].FileData = bigPng;
  Bytes truncatedJpeg(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2));
  bombs.Slides[1].FileData = truncatedJpeg;
  Bytes zeroBmp = bmp;
  // Bytes 18 to 25 of a BMP hold its width and height, four bytes each.
  for (int i = 18; i < 26; ++i) zeroBmp[i] = 0;
  bombs.Slides[2].FileData = zeroBmp;
  seeds.push_back({"malformed-pictures", Block(bombs)});

  // Pictures that hide a 20000 x 20000 size behind one junk byte, which the
  // libraries skip: refused unread, they never reach the run's memory limit.
  const auto hidden = [&](Bytes bytes, std::size_t junkAt, std::size_t sizeAt, bool bigEndian) {
    // 20000 is 0x4E20, written to two neighbouring 16-bit fields in the format's byte order. This
    // has to precede the insertion below, which moves everything from junkAt on by one byte and
    // would make sizeAt point one byte too early.
    for (int i = 0; i < 2; ++i) {
      bytes[sizeAt + 2 * i] = bigEndian ? 0x4E : 0x20;
      bytes[sizeAt + 2 * i + 1] = bigEndian ? 0x20 : 0x4E;
    }
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(junkAt), 0x00);
    ShowData one = show;
    one.Slides = {{"0", 100, 0, 0, 0, bytes}};
    one.SlideCount = 1;
    return Block(one);
  };
  // The search starts behind the two-byte start marker and looks for FF C0, the baseline frame
  // header. Marker, length and precision take 5 bytes, so height and width begin at frame + 5.
  std::size_t frame = 2;
  while (frame + 1 < jpeg.size() && !(jpeg[frame] == 0xFF && jpeg[frame + 1] == 0xC0)) ++frame;
  seeds.push_back({"hidden-size-jpeg", hidden(jpeg, frame, frame + 5, true)});
  seeds.push_back({"hidden-size-gif", hidden(gif, 25, 30, false)});

  const std::string good = Block(show);
  // Drops the second half but keeps the last four bytes: of 1000 bytes, 0 to 499 and 996 to 999
  // remain.
  seeds.push_back({"truncated", good.substr(0, good.size() / 2) + good.substr(good.size() - 4)});
  std::string wrongLength = good;
  // As the top byte of a little-endian length, 0x7F alone claims more than two billion bytes.
  wrongLength[wrongLength.size() - 1] = 0x7F;
  seeds.push_back({"block-length-too-big", wrongLength});
  seeds.push_back({"tiny", "\x01\x00\x00\x00"});

  for (const auto& [name, bytes] : seeds) Put(dir / name, bytes);
  std::printf("%zu seeds in %s\n", seeds.size(), dir.string().c_str());
  return 0;
}
