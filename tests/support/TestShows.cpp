/*
 * Turns solid pictures into encoded slides, writes shows as program files, and runs the whole
 * program on them without a window. A show file is filler bytes followed by the show block, which
 * HeadlessRun places where its platform says the running program lies. The constructor makes only
 * directories, so SetShow has to come before RunMain for a show file to exist.
 */
#include "support/TestShows.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "PictureEncoders.h"
#include "PictureMakers.h"
#include "platform/posix/PosixServices.h"
#include "show/ShowDataFile.h"
#include "startup/Module1.h"

namespace slidesaver::testing {

// The fixtures are encoded by the authoring side's encoders (libpng, libjpeg,
// its own BMP writer), the ones `pack` and the demo use.
std::vector<std::uint8_t> SolidPng(int width, int height, Pixel color) {
  return authoring::EncodePng(authoring::SolidPicture(width, height, color));
}

std::vector<std::uint8_t> SolidJpeg(int width, int height, Pixel color) {
  return authoring::EncodeJpeg(authoring::SolidPicture(width, height, color), {.quality = 90});
}

std::vector<std::uint8_t> SolidBmp(int width, int height, Pixel color) {
  return authoring::EncodeBmp(authoring::SolidPicture(width, height, color));
}

void WriteShowFile(const std::filesystem::path& path, const ShowData& show) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string player(4096, '\x7f');
  out.write(player.data(), static_cast<std::streamsize>(player.size()));
  WriteShowBlock(out, show);
  // Stream errors persist, so this one check covers the opening and the writes above.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

ShowData HeldShow(const std::filesystem::path& showFile, const ShowData& show) {
  const std::unique_ptr<ReadableFile> file = posix::OpenForReading(showFile.string());
  if (!file) throw std::runtime_error("cannot open " + showFile.string());
  return WithHeldBytes(*file, show);
}

// SlideInfo takes the offsets before the effect, the reverse of these parameters. All are 32-bit
// integers, so mixing them up would still compile.
SlideInfo SolidSlide(std::string name, int width, int height, Pixel color, std::int32_t showTime,
                     std::int32_t effectNo, std::int32_t offsetX, std::int32_t offsetY) {
  return SlideInfo{std::move(name), showTime, offsetX, offsetY, effectNo, SolidPng(width, height, color)};
}

HeadlessRun::HeadlessRun() {
  // Set in the body because programDir is declared before platform and would be initialized before
  // platform exists.
  programDir = std::filesystem::path(platform.OwnTempDir()) / "program";
  std::filesystem::create_directory(programDir);
  // Media go into their own folder, so the program's folder stays apart.
  const std::string temp = platform.OwnTempDir() + "temp/";
  std::filesystem::create_directory(temp);
  platform.SetTemporaryPath(temp);
  platform.SetProgramFile(programDir.string(), "show.scr");
}

HeadlessRun::~HeadlessRun() = default;

// The name must match the one given to SetProgramFile in the constructor, or Main would look for a
// different file.
void HeadlessRun::SetShow(const ShowData& show) { WriteShowFile(programDir / "show.scr", show); }

// Nothing is reset here: a second call hands Main the state the first one left.
void HeadlessRun::RunMain(const std::string& argumentText) {
  platform.SetArgumentText(argumentText);
  Main(platform, state);
}

}  // namespace slidesaver::testing
