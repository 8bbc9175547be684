#include <iostream>

#include "CommandLine.h"
#include "Commands.h"
#include "authoring/AuthoringError.h"
#include "authoring/AuthoringSystem.h"
#include "authoring/FileReplacement.h"
#include "authoring/FolderShow.h"
#include "authoring/Manifest.h"
#include "authoring/PlayerBuild.h"
#include "authoring/PrintableText.h"
#include "authoring/ProgressBar.h"
#include "authoring/ShowFile.h"
#include "authoring/music/MusicCheck.h"
#include "platform/PictureFormat.h"

namespace slidesaver::tool {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHelp =
    "usage: slidesaver-tool pack PICTURES... --out SHOW [options]\n"
    "       slidesaver-tool pack MANIFEST.json --out SHOW [--player PLAYER]\n"
    "\n"
    "Builds a show: copies the player and appends the show data block. SHOW is\n"
    "written only when complete; a failed pack leaves any existing SHOW as it was.\n"
    "SHOW may not be the player, the manifest or one of the pictures or the music.\n"
    "\n"
    "PICTURES are picture files and folders (JPEG, PNG, GIF, BMP, WebP, HEIC/HEIF,\n"
    "AVIF, TIFF, JPEG XL). Each picture is turned upright, converted to sRGB,\n"
    "fitted to the canvas and centred; a picture that needs none of this is\n"
    "stored as it is, any other as JPEG (PNG when it has transparency), under\n"
    "its own file name; a picture of the same bytes as an earlier one is folded\n"
    "into it. Each slide goes into SHOW as soon as its picture is ready.\n"
    "\n"
    "  --out SHOW          the show file to write (name it NAME.scr)\n"
    "  --player PLAYER     the player program to copy: the Linux or the Windows\n"
    "                      build of the slidesaver player (default: the one built\n"
    "                      beside this tool)\n"
    "  --canvas WxH        the canvas size (default 1920x1080)\n"
    "  --background #RRGGBB  the canvas colour (default #000000)\n"
    "  --fit contain|cover|none  contain (default): the whole picture inside the\n"
    "                      canvas; cover: the canvas filled (the picture scaled\n"
    "                      up or down, then cut);\n"
    "                      none: the picture's own size\n"
    "  --upscale           under contain, scale pictures smaller than the canvas\n"
    "                      up as well (cover always fills the canvas)\n"
    "  --time MS           display time of each slide (default 5000)\n"
    "  --transition NAME|CODE|cycle|random  (default cycle: every transition in turn)\n"
    "  --seed N            the seed of --transition random (default 0)\n"
    "  --music FILE        a standard MIDI file to play\n"
    "  --sort name|date|none  slide order (default name; date: the date taken,\n"
    "                      else the file's time; none: as given)\n"
    "  --recursive         look into subfolders too\n"
    "  --quality Q         JPEG quality, 1 to 100 (default 90)\n"
    "  --skip-bad          leave out pictures that cannot be read, with a warning\n"
    "\n"
    "manifest:\n"
    "  {\"canvas\": {\"width\": 640, \"height\": 480}, \"background\": \"#000000\",\n"
    "   \"fit\": \"contain\" (optional: every slide's pictures prepared as above),\n"
    "   \"music\": \"tune.mid\" or {\"file\": \"tune.mid\", \"name\": \"bgm.midi\"},\n"
    "   \"slides\": [{\"picture\": \"a.jpg\", \"name\": \"a.jpg\", \"time\": 2000, \"fit\": \"cover\",\n"
    "               \"offset\": [x, y] or \"center\", \"transition\": \"slide-from-left\"}]}\n"
    "transitions: cut, split-left-right, split-up-down, random-tiles, blinds,\n"
    "  slide-from-left, slide-from-right, slide-from-top, slide-from-bottom,\n"
    "  spiral-tiles, reveal-from-center (or their codes 0 to 10)\n";

const std::set<std::string> kFolderValues = {"--canvas", "--background", "--fit",  "--time",   "--transition",
                                             "--seed",   "--music",      "--sort", "--quality"};
const std::set<std::string> kFolderFlags = {"--recursive", "--upscale", "--skip-bad"};

bool IsManifest(const std::vector<std::string>& inputs) {
  std::error_code error;
  return inputs.size() == 1 && authoring::PathFromUtf8(inputs[0]).extension() == ".json" &&
         !fs::is_directory(authoring::PathFromUtf8(inputs[0]), error);
}

void ParseCanvas(const std::string& text, authoring::PreparationSettings& settings) {
  std::int64_t width = 0, height = 0;
  if (text == "screen") {
    const auto screen = PrimaryScreenSize();
    if (!screen) throw authoring::AuthoringError("--canvas screen: no display to measure (is DISPLAY set?)");
    width = screen->first;
    height = screen->second;
  } else {
    const std::size_t x = text.find('x');
    if (x == std::string::npos) throw UsageError("--canvas: expected WxH (1920x1080) or screen, got \"" + text + "\"");
    width = ParseNumber("--canvas", text.substr(0, x), 1, kMaxPictureSide);
    height = ParseNumber("--canvas", text.substr(x + 1), 1, kMaxPictureSide);
  }
  if (width * height > kMaxPicturePixels) throw UsageError("--canvas: " + text + " is more than " + std::to_string(kMaxPicturePixels) + " pixels");
  settings.canvasWidth = static_cast<std::int32_t>(width);
  settings.canvasHeight = static_cast<std::int32_t>(height);
}

authoring::FolderShowOptions FolderOptions(const CommandLine& line) {
  authoring::FolderShowOptions options;
  if (const auto canvas = line.Value("--canvas")) ParseCanvas(*canvas, options.preparation);
  if (const auto color = line.Value("--background")) options.background = authoring::ParseColor(*color);
  if (const auto fit = line.Value("--fit")) {
    const auto parsed = authoring::FitFromName(*fit);
    if (!parsed) throw UsageError("--fit: expected contain, cover or none, got \"" + *fit + "\"");
    options.preparation.fit = *parsed;
  }
  options.preparation.upscale = line.Flag("--upscale");
  if (const auto quality = line.Value("--quality")) {
    options.preparation.quality = static_cast<int>(ParseNumber("--quality", *quality, 1, 100));
  }
  if (const auto time = line.Value("--time")) {
    options.time = static_cast<std::int32_t>(ParseNumber("--time", *time, 0, INT32_MAX));
  }
  if (const auto transition = line.Value("--transition")) options.transition = *transition;
  if (const auto seed = line.Value("--seed")) {
    options.seed = static_cast<std::uint32_t>(ParseNumber("--seed", *seed, 0, UINT32_MAX));
  }
  if (const auto music = line.Value("--music")) options.music = authoring::PathFromUtf8(*music);
  if (const auto sort = line.Value("--sort")) {
    if (*sort == "name") {
      options.order = authoring::PictureOrder::Name;
    } else if (*sort == "date") {
      options.order = authoring::PictureOrder::Date;
    } else if (*sort == "none") {
      options.order = authoring::PictureOrder::None;
    } else {
      throw UsageError("--sort: expected name, date or none, got \"" + *sort + "\"");
    }
  }
  options.recursive = line.Flag("--recursive");
  options.skipBad = line.Flag("--skip-bad");
  options.progress = authoring::StderrIsTerminal();
  return options;
}

}  // namespace

fs::path DefaultPlayer() {
  const fs::path self = authoring::ToolExecutable();
  if (self.empty()) return {};
  return DefaultPlayerBeside(self);
}

fs::path PlayerFrom(const std::string& option) {
  const fs::path player = option.empty() ? DefaultPlayer() : authoring::PathFromUtf8(option);
  std::error_code error;
  if (player.empty() || !fs::is_regular_file(player, error)) {
    throw authoring::AuthoringError("player " + (player.empty() ? std::string("beside the tool") : authoring::Utf8FromPath(player)) +
                                    " does not exist" + (option.empty() ? " (build it, or give --player)" : ""));
  }
  return player;
}

int PackCommand(const std::vector<std::string>& args) {
  std::set<std::string> values = kFolderValues, flags = kFolderFlags;
  values.insert({"--out", "--player"});
  const CommandLine line("pack", args, values, flags);
  if (line.Help()) {
    std::cout << kHelp;
    return 0;
  }
  const std::vector<std::string>& inputs = line.Positionals();
  if (inputs.empty()) throw UsageError("pack: missing MANIFEST or PICTURES");
  const fs::path out = authoring::PathFromUtf8(line.Required("--out"));
  const fs::path player = PlayerFrom(line.Value("--player").value_or(""));
  const authoring::PlayerBuild build = authoring::IdentifyPlayer(player);
  std::vector<fs::path> inputsRead{player};
  std::int64_t slides = 0;
  authoring::PackSummary summary;
  if (IsManifest(inputs)) {
    for (const std::string& option : kFolderValues) {
      if (line.Value(option)) throw UsageError("pack: " + option + " is for pictures and folders; a manifest says it itself");
    }
    for (const std::string& flag : kFolderFlags) {
      if (line.Flag(flag)) throw UsageError("pack: " + flag + " is for pictures and folders, not a manifest");
    }
    const authoring::BuiltShow built = authoring::BuildShowFromManifest(authoring::PathFromUtf8(inputs[0]));
    for (const std::string& warning : built.warnings) std::cerr << "slidesaver-tool: warning: " << warning << "\n";
    if (!built.show.BgmFileName.empty()) summary.music = authoring::PrintableName(built.show.BgmFileName);
    inputsRead.insert(inputsRead.end(), built.inputsRead.begin(), built.inputsRead.end());
    authoring::RefuseOutputOverInputs(out, inputsRead);
    authoring::WriteShowFile(player, built.show, out);
    slides = built.show.SlideCount;
  } else {
    std::vector<fs::path> paths;
    for (const std::string& input : inputs) paths.push_back(authoring::PathFromUtf8(input));
    const authoring::FolderShowOptions options = FolderOptions(line);
    const authoring::FolderShowPlan plan = authoring::PlanFolderShow(paths, options);
    inputsRead.insert(inputsRead.end(), plan.inputsRead.begin(), plan.inputsRead.end());
    authoring::RefuseOutputOverInputs(out, inputsRead);
    // Each slide is written as soon as its picture is ready; the show is in
    // place only once the last one is.
    authoring::ShowFileWriter writer(player, plan.show, out);
    summary = authoring::AddFolderSlides(plan, options, std::cerr, [&](SlideInfo&& slide) { writer.Add(slide); });
    writer.Commit();
    slides = writer.Slides();
  }
  std::cout << authoring::PackedLine(slides, summary, authoring::PlayerBuildName(build), out.string()) << "\n";
  return 0;
}

}  // namespace slidesaver::tool
