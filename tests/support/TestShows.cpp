#include "support/TestShows.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "startup/Module1.h"
#include "startup/ShowDataFile.h"

namespace slidesaver::testing {

namespace {

template <typename Save>
std::vector<std::uint8_t> EncodeSolid(int width, int height, Pixel color, Save save) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 24, SDL_PIXELFORMAT_RGB24);
  if (surface == nullptr) throw std::runtime_error(SDL_GetError());
  SDL_FillRect(surface, nullptr,
               SDL_MapRGB(surface->format, (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 4 + 65536);
  SDL_RWops* out = SDL_RWFromMem(bytes.data(), static_cast<int>(bytes.size()));
  const int result = save(surface, out);
  const Sint64 size = SDL_RWtell(out);
  SDL_RWclose(out);
  SDL_FreeSurface(surface);
  if (result != 0 || size <= 0) throw std::runtime_error("cannot encode a picture");
  bytes.resize(static_cast<std::size_t>(size));
  return bytes;
}

}  // namespace

std::vector<std::uint8_t> SolidPng(int width, int height, Pixel color) {
  return EncodeSolid(width, height, color, [](SDL_Surface* s, SDL_RWops* o) { return IMG_SavePNG_RW(s, o, 0); });
}

std::vector<std::uint8_t> SolidJpeg(int width, int height, Pixel color) {
  return EncodeSolid(width, height, color, [](SDL_Surface* s, SDL_RWops* o) { return IMG_SaveJPG_RW(s, o, 0, 90); });
}

std::vector<std::uint8_t> SolidBmp(int width, int height, Pixel color) {
  return EncodeSolid(width, height, color, [](SDL_Surface* s, SDL_RWops* o) { return SDL_SaveBMP_RW(s, o, 0); });
}

std::vector<std::uint8_t> TinyGif() {
  // Header, a 4-colour global table, an image descriptor and its LZW data.
  return {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x81, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255,
          0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 3, 0x84, 0x1D, 0x05, 0, 0x3B};
}

void WriteShowFile(const std::filesystem::path& path, const ShowData& show) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string player(4096, '\x7f');
  out.write(player.data(), static_cast<std::streamsize>(player.size()));
  WriteShowBlock(out, show);
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

SlideInfo SolidSlide(std::string name, int width, int height, Pixel color, std::int32_t showTime,
                     std::int32_t effectNo, std::int32_t offsetX, std::int32_t offsetY) {
  return SlideInfo{std::move(name), showTime, offsetX, offsetY, effectNo, SolidPng(width, height, color)};
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> ListDirectory(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

HeadlessRun::HeadlessRun() {
  programDir = std::filesystem::path(platform.OwnTempDir()) / "program";
  std::filesystem::create_directory(programDir);
  // Media go into their own folder, so the program's folder stays apart.
  const std::string temp = platform.OwnTempDir() + "temp/";
  std::filesystem::create_directory(temp);
  platform.SetTemporaryPath(temp);
  platform.SetProgramFile(programDir.string(), "show.scr");
}

HeadlessRun::~HeadlessRun() = default;

void HeadlessRun::SetShow(const ShowData& show) { WriteShowFile(programDir / "show.scr", show); }

void HeadlessRun::RunMain(const std::string& argumentText) {
  platform.SetArgumentText(argumentText);
  Main(platform, state);
}

}  // namespace slidesaver::testing
