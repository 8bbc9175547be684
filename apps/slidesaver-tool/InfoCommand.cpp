#include <iostream>

#include "CommandLine.h"
#include "Commands.h"
#include "authoring/AuthoringSystem.h"
#include "authoring/ShowFile.h"
#include "authoring/ShowInfo.h"

namespace slidesaver::tool {

namespace {

constexpr const char* kHelp =
    "usage: slidesaver-tool info [--json] SHOW\n"
    "\n"
    "Reads the show data block at the end of SHOW as the player does and prints\n"
    "its header and every stored slide record, with each picture's format and\n"
    "pixel size.\n"
    "\n"
    "  --json   one JSON object for scripts: PictureWidth, PictureHeight, BackColor,\n"
    "           SlideCount, BgmFileName, BgmFileData {size, sha256} and Slides\n"
    "           [{FileName, ShowTime, OffsetX, OffsetY, EffectNo, FileData}];\n"
    "           a picture's FileData also has its format, width and height;\n"
    "           each byte of a name is the character of that code (U+0000-U+00FF)\n"
    "\n"
    "A file without a readable block prints the reason on stderr and exits 1.\n";

}  // namespace

int InfoCommand(const std::vector<std::string>& args) {
  const CommandLine line("info", args, {}, {"--json"});
  if (line.Help()) {
    std::cout << kHelp;
    return 0;
  }
  const std::filesystem::path path = authoring::PathFromUtf8(line.Positional(1, "SHOW")[0]);
  std::string reason;
  const std::unique_ptr<ReadableFile> file = authoring::OpenShowFile(path, reason);
  if (!file) {
    std::cerr << "no readable show data block: " << reason << "\n";
    return 1;
  }
  const ShowReadResult result = ReadShowData(*file);
  if (!result.Ok()) {
    std::cerr << "no readable show data block: " << result.Reason << "\n";
    return 1;
  }
  if (line.Flag("--json")) {
    std::cout << authoring::ShowInfoJson(result.Show, *file).dump() << "\n";
  } else {
    std::cout << authoring::ShowInfoTable(result.Show, *file);
  }
  return 0;
}

}  // namespace slidesaver::tool
