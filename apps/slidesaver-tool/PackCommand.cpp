/*
 * Turns a command line into a finished slide show file built on a player executable. PackCommand
 * picks one of two routes: a single manifest is loaded whole and written in one call, while
 * pictures and folders are first planned and then streamed slide by slide into a writer. Both
 * routes add to one list of files read, and that list is checked against the output path before
 * anything is written there. The helpers turn option text into checked settings and find the
 * player; bad input leaves them as an exception, so a return means the values can be used.
 */
#include <iostream>

#include "AuthoringHost.h"
#include "CommandLine.h"
#include "CommandTables.h"
#include "Commands.h"
#include "FolderShow.h"
#include "Manifest.h"
#include "MusicCheck.h"
#include "ProgressBar.h"
#include "ShowFile.h"
#include "platform/PictureFormat.h"

namespace slidesaver::tool {

namespace fs = std::filesystem;

namespace {


// The extension match is case-sensitive, so show.JSON takes the pictures route. A missing
// show.json still counts as a manifest, because is_directory with an error code gives false rather
// than throwing. A folder named x.json is treated as pictures.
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
    // Splits at the first lowercase x: for 1920x1080 it is at index 4, giving "1920" and "1080". A
    // second x stays in the height text for ParseNumber to deal with.
    const std::size_t x = text.find('x');
    if (x == std::string::npos) throw UsageError("--canvas: expected WxH (1920x1080) or screen, got \"" + text + "\"");
    width = ParseNumber("--canvas", text.substr(0, x), 1, kMaxPictureSide);
    height = ParseNumber("--canvas", text.substr(x + 1), 1, kMaxPictureSide);
  }
  // Checked after both branches so that a measured screen is held to the limit too. The sides are
  // 64-bit, so the product is not cut to 32 bits before the comparison.
  if (width * height > kMaxPicturePixels) throw UsageError("--canvas: " + text + " is more than " + std::to_string(kMaxPicturePixels) + " pixels");
  settings.canvasWidth = static_cast<std::int32_t>(width);
  settings.canvasHeight = static_cast<std::int32_t>(height);
}

// An option that was not given leaves the default of FolderShowOptions in place; the flags are
// assigned either way.
authoring::FolderShowOptions FolderOptions(const CommandLine& line) {
  authoring::FolderShowOptions options;
  if (const auto canvas = line.Value("--canvas")) ParseCanvas(*canvas, options.preparation);
  if (const auto color = line.Value("--background")) options.background = authoring::ParseColor(*color);
  if (const auto fit = line.Value("--fit")) options.preparation.fit = *authoring::FitFromName(*fit);
  options.preparation.upscale = line.Flag("--upscale");
  if (const auto quality = line.Value("--quality")) {
    options.preparation.quality = static_cast<int>(ParseNumber("--quality", *quality, 1, 100));
  }
  if (const auto time = line.Value("--time")) {
    // The upper bound matches the target type, so the narrowing cast cannot change the value. The
    // seed below is bounded the same way.
    options.time = static_cast<std::int32_t>(ParseNumber("--time", *time, 0, INT32_MAX));
  }
  if (const auto transition = line.Value("--transition")) options.transition = *transition;
  if (const auto seed = line.Value("--seed")) {
    options.seed = static_cast<std::uint32_t>(ParseNumber("--seed", *seed, 0, UINT32_MAX));
  }
  if (const auto music = line.Value("--music")) options.music = authoring::PathFromUtf8(*music);
  if (const auto sort = line.Value("--sort")) {
    // Anything other than name or date ends up as None.
    options.order = *sort == "name"   ? authoring::PictureOrder::Name
                    : *sort == "date" ? authoring::PictureOrder::Date
                                      : authoring::PictureOrder::None;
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

// An empty option means the default player, so an explicitly empty --player acts as if it were
// absent. The hint about --player is added only in that case.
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
  const CommandLine line(kPackSyntax, args);
  if (line.Help()) {
    std::cout << HelpText(kPackSyntax);
    return 0;
  }
  const std::vector<std::string>& inputs = line.Positionals();
  if (inputs.empty()) throw UsageError("pack: missing MANIFEST or PICTURES");
  const fs::path out = authoring::PathFromUtf8(line.Required("--out"));
  const fs::path player = PlayerFrom(line.Value("--player").value_or(""));
  const authoring::PlayerBuild build = authoring::IdentifyPlayer(player);
  // The player starts the list so that --out cannot name the player itself.
  std::vector<fs::path> inputsRead{player};
  std::int64_t slides = 0;
  authoring::PackSummary summary;
  if (IsManifest(inputs)) {
    // Options that only make sense for pictures are rejected here rather than silently ignored,
    // since this route never calls FolderOptions.
    for (const OptionSyntax& option : kPackSyntax.options) {
      if (PicturesOnlyOption(option) && line.Given(option.name)) {
        throw UsageError("pack: " + option.name + " is for pictures and folders; a manifest says it itself");
      }
    }
    const ShowData show = authoring::BuildShowFromManifest(authoring::PathFromUtf8(inputs[0]), &inputsRead);
    if (!show.BgmFileName.empty()) {
      // Music findings go to stderr as warnings and do not stop the packing.
      for (const std::string& warning : authoring::CheckMusic(show.BgmFileData.Held(), inputs[0] + ": music")) {
        std::cerr << "slidesaver-tool: warning: " << warning << "\n";
      }
      summary.music = authoring::PrintableName(show.BgmFileName);
    }
    authoring::RefuseOutputOverInputs(out, inputsRead);
    authoring::WriteShowFile(player, show, out);
    slides = show.SlideCount;
  } else {
    std::vector<fs::path> paths;
    for (const std::string& input : inputs) paths.push_back(authoring::PathFromUtf8(input));
    const authoring::FolderShowOptions options = FolderOptions(line);
    const authoring::FolderShowPlan plan = authoring::PlanFolderShow(paths, options, &inputsRead);
    // Must come after planning, which is handed the list to fill, and before the writer is given
    // the output path.
    authoring::RefuseOutputOverInputs(out, inputsRead);
    // Each slide is written as soon as its picture is ready; the show is in
    // place only once the last one is.
    authoring::ShowFileWriter writer(player, plan.head, out);
    summary = authoring::AddFolderSlides(plan, options, std::cerr, [&](SlideInfo&& slide) { writer.Add(slide); });
    // An exception while adding slides skips this call, so an incomplete show is not put in place.
    writer.Commit();
    slides = writer.Slides();
  }
  std::cout << authoring::PackedLine(slides, summary, authoring::PlayerBuildName(build), out.string()) << "\n";
  return 0;
}

}  // namespace slidesaver::tool
