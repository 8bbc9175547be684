// Shows made by code for the tests: solid-colour PNG pictures, show files,
// and a headless run of the whole program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Picture.h"
#include "support/Files.h"
#include "support/TinyGif.h"
#include "platform/headless/HeadlessPlatform.h"
#include "player/ProgramState.h"
#include "show/ShowData.h"

namespace slidesaver::testing {

// PNG file bytes of a width x height picture in one colour.
std::vector<std::uint8_t> SolidPng(int width, int height, Pixel color);
// The same as JPEG (quality 90) and as BMP.
std::vector<std::uint8_t> SolidJpeg(int width, int height, Pixel color);
std::vector<std::uint8_t> SolidBmp(int width, int height, Pixel color);

// Writes a show file: some bytes standing for the player, then the block.
void WriteShowFile(const std::filesystem::path& path, const ShowData& show);

// A show read from a show file, with every media file's bytes read from it.
ShowData HeldShow(const std::filesystem::path& showFile, const ShowData& show);

// A slide whose picture is a solid PNG.
SlideInfo SolidSlide(std::string name, int width, int height, Pixel color, std::int32_t showTime = 10,
                     std::int32_t effectNo = 0, std::int32_t offsetX = 0, std::int32_t offsetY = 0);


// A headless platform whose program file is <dir>/show.scr in a directory of
// its own, with the temporary directory the platform made.
struct HeadlessRun {
  HeadlessRun();
  ~HeadlessRun();
  HeadlessRun(const HeadlessRun&) = delete;
  HeadlessRun& operator=(const HeadlessRun&) = delete;

  // Writes the show as the program file.
  void SetShow(const ShowData& show);
  // Runs Main with the argument text.
  void RunMain(const std::string& argumentText);

  std::filesystem::path programDir;
  HeadlessPlatform platform;
  ProgramState state;
};

}  // namespace slidesaver::testing
