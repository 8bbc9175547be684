/*
 * Recognises a command line made only of existing files and folders, and builds a show from them
 * without any options. MakeShowFromDrop derives the show's name and place from the first path,
 * plans the slides of all paths, then streams each slide into a writer that is committed last.
 * Pictures that fail are collected on the way, and LeftOutText turns that list into a sentence.
 */
#include "DropCommand.h"

#include <algorithm>
#include <iostream>

#include "AuthoringHost.h"
#include "FolderShow.h"
#include "ShowFile.h"

namespace slidesaver::tool {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCommands[] = {"pack", "info", "render", "demo", "install", "uninstall", "help"};

// Tries "Trip.scr", then "Trip (2).scr", "Trip (3).scr" and so on. The extension is appended, not
// replaced, so a folder "2019.05" keeps its full name.
fs::path FreeShowPath(const fs::path& directory, const fs::path& stem) {
  for (int n = 1;; ++n) {
    fs::path name = stem;
    if (n > 1) name += " (" + std::to_string(n) + ")";
    name += ".scr";
    std::error_code error;
    if (!fs::exists(directory / name, error)) return directory / name;
  }
}

}  // namespace

bool IsDrop(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  for (const char* command : kCommands) {
    // A command's name wins over a file or folder of the same name, but only in first place, where
    // a command would stand.
    if (args.front() == command) return false;
  }
  return std::all_of(args.begin(), args.end(), [](const std::string& arg) {
    std::error_code error;
    return !arg.empty() && arg[0] != '-' && fs::exists(authoring::PathFromUtf8(arg), error);
  });
}

DropShow MakeShowFromDrop(const std::vector<fs::path>& paths, std::int32_t canvasWidth, std::int32_t canvasHeight,
                          const fs::path& player) {
  authoring::IdentifyPlayer(player);
  const fs::path first = fs::absolute(paths.front()).lexically_normal();
  std::error_code error;
  const bool folder = fs::is_directory(first, error);
  const fs::path holder = folder ? first : first.parent_path();
  fs::path stem = holder.filename();
  if (stem.empty()) stem = "slides";  // a drive's root
  // The folder C:\Photos\Trip gives C:\Photos\Trip.scr, next to it; the picture
  // C:\Photos\Trip\a.jpg gives C:\Photos\Trip\Trip.scr, next to the picture.
  const fs::path out = FreeShowPath(folder ? first.parent_path() : holder, stem);

  // pack's defaults for pictures and folders, on the screen's canvas.
  authoring::FolderShowOptions options;
  options.preparation.canvasWidth = canvasWidth;
  options.preparation.canvasHeight = canvasHeight;
  // People keep photos in year folders, and one picture Windows cannot read
  // should not cost them the show of the rest.
  options.recursive = true;
  options.order = authoring::PictureOrder::Folders;
  options.skipBad = true;
  const authoring::FolderShowPlan plan = authoring::PlanFolderShow(paths, options);
  authoring::ShowFileWriter writer(player, plan.head, out);
  const authoring::PackSummary summary =
      authoring::AddFolderSlides(plan, options, std::cerr, [&](SlideInfo&& slide) { writer.Add(slide); });
  // Reached only when no slide threw.
  writer.Commit();
  return {out, static_cast<std::size_t>(writer.Slides()), summary.leftOut};
}

std::string LeftOutText(const std::vector<fs::path>& leftOut) {
  if (leftOut.empty()) return "";
  // With seven left out, five are named and the text ends in " and 2 more".
  constexpr std::size_t kNamed = 5;
  std::string text = std::to_string(leftOut.size()) + (leftOut.size() == 1 ? " picture" : " pictures") +
                     " could not be read and " + (leftOut.size() == 1 ? "was" : "were") + " left out: ";
  for (std::size_t i = 0; i < leftOut.size() && i < kNamed; ++i) {
    text += (i == 0 ? "" : ", ") + authoring::Utf8FromPath(leftOut[i].filename());
  }
  if (leftOut.size() > kNamed) text += " and " + std::to_string(leftOut.size() - kNamed) + " more";
  return text;
}

}  // namespace slidesaver::tool
