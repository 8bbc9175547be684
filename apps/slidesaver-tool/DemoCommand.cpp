#include <iostream>

#include "CommandLine.h"
#include "Commands.h"
#include "authoring/AuthoringSystem.h"
#include "authoring/FileReplacement.h"
#include "authoring/PlayerBuild.h"
#include "authoring/content/DemoShow.h"

namespace slidesaver::tool {

namespace {

constexpr const char* kHelp =
    "usage: slidesaver-tool demo --out SHOW [--player PLAYER]\n"
    "\n"
    "Makes the demo show: eleven pictures drawn by code (PNG, JPEG, BMP and GIF,\n"
    "full-canvas, smaller and larger ones) on a 640x480 canvas, a short tune\n"
    "composed by code, and every transition from code 0 to 10 in turn. It is\n"
    "packed the way 'pack' packs a manifest.\n"
    "\n"
    "  --out SHOW       the show file to write (name it NAME.scr)\n"
    "  --player PLAYER  the player program to copy (default: the slidesaver\n"
    "                   player built beside this tool)\n";

}  // namespace

int DemoCommand(const std::vector<std::string>& args) {
  const CommandLine line("demo", args, {"--out", "--player"}, {});
  if (line.Help()) {
    std::cout << kHelp;
    return 0;
  }
  line.Positional(0, "");
  const std::filesystem::path out = authoring::PathFromUtf8(line.Required("--out"));
  const std::filesystem::path player = PlayerFrom(line.Value("--player").value_or(""));
  authoring::IdentifyPlayer(player);
  authoring::RefuseOutputOverInputs(out, {player});
  authoring::MakeDemoShow(player, out);
  return 0;
}

}  // namespace slidesaver::tool
