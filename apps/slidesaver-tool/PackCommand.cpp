#include <iostream>

#include "CommandLine.h"
#include "Commands.h"
#include "Manifest.h"
#include "ShowFile.h"

namespace slidesaver::tool {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHelp =
    "usage: slidesaver-tool pack MANIFEST --out SHOW [--player PLAYER]\n"
    "\n"
    "Builds a show from a JSON manifest: copies the player and appends the show\n"
    "data block. SHOW is written only when complete; a failed pack leaves any\n"
    "existing SHOW as it was. Paths in the manifest are relative to its directory.\n"
    "SHOW may not be the manifest, the player or one of the pictures or the music.\n"
    "\n"
    "  --out SHOW       the show file to write (name it NAME.scr)\n"
    "  --player PLAYER  the player program to copy: the Linux or the Windows build\n"
    "                   of the slidesaver player (default: the one built beside\n"
    "                   this tool)\n"
    "\n"
    "manifest:\n"
    "  {\"canvas\": {\"width\": 640, \"height\": 480}, \"background\": \"#000000\",\n"
    "   \"music\": \"tune.mid\" or {\"file\": \"tune.mid\", \"name\": \"bgm.midi\"},\n"
    "   \"slides\": [{\"picture\": \"a.jpg\", \"name\": \"a.jpg\", \"time\": 2000,\n"
    "               \"offset\": [x, y] or \"center\", \"transition\": \"slide-from-left\"}]}\n"
    "transitions: cut, split-left-right, split-up-down, random-tiles, blinds,\n"
    "  slide-from-left, slide-from-right, slide-from-top, slide-from-bottom,\n"
    "  spiral-tiles, reveal-from-center (or their codes 0 to 10)\n";

}  // namespace

fs::path DefaultPlayer() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return (self.parent_path() / ".." / "slidesaver" / "slidesaver").lexically_normal();
}

fs::path PlayerFrom(const std::string& option) {
  const fs::path player = option.empty() ? DefaultPlayer() : fs::path(option);
  std::error_code error;
  if (player.empty() || !fs::is_regular_file(player, error)) {
    throw authoring::AuthoringError("player " + (player.empty() ? std::string("beside the tool") : player.string()) +
                                    " does not exist" + (option.empty() ? " (build it, or give --player)" : ""));
  }
  return player;
}

int PackCommand(const std::vector<std::string>& args) {
  const CommandLine line("pack", args, {"--out", "--player"}, {});
  if (line.Help()) {
    std::cout << kHelp;
    return 0;
  }
  const std::string manifest = line.Positional(1, "MANIFEST")[0];
  const fs::path out = line.Required("--out");
  const fs::path player = PlayerFrom(line.Value("--player").value_or(""));
  const authoring::PlayerBuild build = authoring::IdentifyPlayer(player);
  std::vector<fs::path> inputs{player};
  const ShowData show = authoring::BuildShowFromManifest(manifest, &inputs);
  authoring::RefuseOutputOverInputs(out, inputs);
  authoring::WriteShowFile(player, show, out);
  std::cout << "packed " << show.SlideCount << (show.SlideCount == 1 ? " slide" : " slides") << " onto the "
            << authoring::PlayerBuildName(build) << " player: " << out.string() << "\n";
  return 0;
}

}  // namespace slidesaver::tool
