#include "DropCommand.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "AuthoringHost.h"
#include "Manifest.h"
#include "ShowFile.h"

namespace slidesaver::tool {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCommands[] = {"pack", "info", "render", "demo", "install", "uninstall", "help"};
constexpr std::int32_t kSlideTime = 5000;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsPictureFile(const fs::path& file) {
  const std::string extension = Lower(authoring::Utf8FromPath(file.extension()));
  return extension == ".jpg" || extension == ".jpeg" || extension == ".png" || extension == ".gif" ||
         extension == ".bmp";
}

// File names compared without letter case, runs of digits as numbers: "B2" before "b10".
bool NameBefore(const fs::path& a, const fs::path& b) {
  const std::string x = Lower(authoring::Utf8FromPath(a.filename()));
  const std::string y = Lower(authoring::Utf8FromPath(b.filename()));
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0, j = 0;
  while (i < x.size() && j < y.size()) {
    if (digit(x[i]) && digit(y[j])) {
      std::size_t endI = i, endJ = j;
      while (endI < x.size() && digit(x[endI])) ++endI;
      while (endJ < y.size() && digit(y[endJ])) ++endJ;
      std::string_view numberX(x.data() + i, endI - i), numberY(y.data() + j, endJ - j);
      while (numberX.size() > 1 && numberX.front() == '0') numberX.remove_prefix(1);
      while (numberY.size() > 1 && numberY.front() == '0') numberY.remove_prefix(1);
      if (numberX.size() != numberY.size()) return numberX.size() < numberY.size();
      if (numberX != numberY) return numberX < numberY;
      i = endI;
      j = endJ;
    } else {
      if (x[i] != y[j]) return static_cast<unsigned char>(x[i]) < static_cast<unsigned char>(y[j]);
      ++i;
      ++j;
    }
  }
  if (x.size() - i != y.size() - j) return x.size() - i < y.size() - j;
  return a < b;
}

std::vector<fs::path> PicturesOf(const std::vector<fs::path>& paths) {
  std::vector<fs::path> pictures;
  for (const fs::path& path : paths) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
      std::vector<fs::path> found;
      for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
        if (entry.is_regular_file(error) && IsPictureFile(entry.path())) found.push_back(entry.path());
      }
      std::sort(found.begin(), found.end(), NameBefore);
      pictures.insert(pictures.end(), found.begin(), found.end());
    } else {
      pictures.push_back(path);
    }
  }
  return pictures;
}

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
    if (args.front() == command) return false;
  }
  return std::all_of(args.begin(), args.end(), [](const std::string& arg) {
    std::error_code error;
    return !arg.empty() && arg[0] != '-' && fs::exists(authoring::PathFromUtf8(arg), error);
  });
}

fs::path MakeShowFromDrop(const std::vector<fs::path>& paths, std::int32_t canvasWidth, std::int32_t canvasHeight,
                          const fs::path& player) {
  authoring::IdentifyPlayer(player);
  const fs::path first = fs::absolute(paths.front()).lexically_normal();
  std::error_code error;
  const bool folder = fs::is_directory(first, error);
  const fs::path holder = folder ? first : first.parent_path();
  fs::path stem = holder.filename();
  if (stem.empty()) stem = "slides";  // a drive's root
  const fs::path out = FreeShowPath(folder ? first.parent_path() : holder, stem);

  const std::vector<fs::path> pictures = PicturesOf(paths);
  if (pictures.empty()) {
    throw authoring::AuthoringError("no pictures (JPEG, PNG, GIF or BMP) in " + authoring::Utf8FromPath(first));
  }
  nlohmann::json slides = nlohmann::json::array();
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    // Names by number: any file name goes, whatever the code page, and no two meet.
    slides.push_back({{"picture", authoring::Utf8FromPath(fs::absolute(pictures[i]))},
                      {"name", std::to_string(i + 1) + Lower(authoring::Utf8FromPath(pictures[i].extension()))},
                      {"time", kSlideTime},
                      {"offset", "center"},
                      {"transition", static_cast<int>(i % 10) + 1}});
  }
  const nlohmann::json manifest = {{"canvas", {{"width", canvasWidth}, {"height", canvasHeight}}},
                                   {"background", "#000000"},
                                   {"slides", slides}};
  const ShowData show = authoring::BuildShowFromManifest(manifest, holder, authoring::Utf8FromPath(first));
  authoring::WriteShowFile(player, show, out);
  return out;
}

}  // namespace slidesaver::tool
