#include "FolderShow.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <iterator>
#include <map>
#include <random>
#include <set>

#include "MusicCheck.h"
#include "NameOrder.h"
#include "PictureBatch.h"
#include "ProgressBar.h"
#include "ShowFile.h"
#include "TransitionNames.h"

namespace slidesaver::authoring {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool HasPictureExtension(const fs::path& file) {
  static const std::set<std::string> kExtensions = {".jpg", ".jpeg", ".jpe", ".jfif", ".png", ".gif",  ".bmp", ".webp",
                                                    ".heic", ".heif", ".avif", ".tif", ".tiff", ".jxl"};
  return kExtensions.count(Lower(file.extension().string())) > 0;
}

// By file name in the user's order, then by the whole path.
bool NameLess(const fs::path& a, const fs::path& b) {
  if (const int order = NameOrder::User().Compare(a.filename(), b.filename()); order != 0) return order < 0;
  return a < b;
}

// "YYYY:MM:DD HH:MM:SS" in local time, as cameras write their dates.
std::string FileTime(const fs::path& file) {
  std::error_code error;
  const auto written = fs::last_write_time(file, error);
  if (error) return "";
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
  return text;
}

std::vector<fs::path> FolderPictures(const fs::path& folder, bool recursive) {
  std::vector<fs::path> found;
  std::error_code error;
  const auto visit = [&](const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    if (!name.empty() && name[0] != '.' && entry.is_regular_file(error) && HasPictureExtension(entry.path())) {
      found.push_back(entry.path());
    }
  };
  if (recursive) {
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
      if (it->path().filename().string().rfind('.', 0) == 0 && it->is_directory(error)) {
        it.disable_recursion_pending();
        continue;
      }
      visit(*it);
    }
  } else {
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
      visit(*it);
    }
  }
  if (error) throw AuthoringError(folder.string() + ": cannot list the folder: " + error.message());
  std::sort(found.begin(), found.end(), NameLess);
  return found;
}

std::vector<std::uint8_t> ReadMusicFile(const fs::path& file) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) throw AuthoringError(file.string() + ": no such file");
  std::optional<std::vector<std::uint8_t>> bytes = ReadWholeFile(file);
  if (!bytes) throw AuthoringError(file.string() + ": cannot read the file");
  return std::move(*bytes);
}

std::string StoredExtension(const fs::path& file, const PreparedPicture& picture) {
  if (picture.kept) {
    const std::string extension = Lower(file.extension().string());
    return IsPlainFileName("x" + extension) ? extension : "";
  }
  return !picture.bytes.empty() && picture.bytes[0] == 0x89 ? ".png" : ".jpg";
}

// What an input that is neither a file nor a folder is.
std::string NeitherFileNorFolder(const fs::path& input) {
  std::error_code error;
  switch (fs::status(input, error).type()) {
    case fs::file_type::fifo: return "a named pipe (FIFO), not a picture file or folder";
    case fs::file_type::socket: return "a socket, not a picture file or folder";
    case fs::file_type::block:
    case fs::file_type::character: return "a device, not a picture file or folder";
    default: break;
  }
  if (error && error != std::errc::no_such_file_or_directory) return "cannot be looked at: " + error.message();
  return "no such file or folder";
}

}  // namespace

std::vector<fs::path> CollectPictureFiles(const std::vector<fs::path>& inputs, const FolderShowOptions& options) {
  std::vector<fs::path> files;
  std::set<fs::path> seen;
  for (const fs::path& input : inputs) {
    std::error_code error;
    std::vector<fs::path> found;
    if (fs::is_directory(input, error)) {
      found = FolderPictures(input, options.recursive);
    } else if (fs::is_regular_file(input, error)) {
      found.push_back(input);
    } else {
      throw AuthoringError(input.string() + ": " + NeitherFileNorFolder(input));
    }
    for (const fs::path& file : found) {
      // A file whose canonical path cannot be told is never taken for another.
      const fs::path key = fs::weakly_canonical(file, error);
      if (error || seen.insert(key).second) files.push_back(file);
    }
  }
  if (files.empty()) throw AuthoringError("no pictures found (looked for .jpg .png .gif .bmp .webp .heic .avif .tif .jxl files)");
  if (options.order == PictureOrder::Name) std::stable_sort(files.begin(), files.end(), NameLess);
  if (options.order == PictureOrder::Date) {
    std::map<fs::path, std::string> dates;
    for (const fs::path& file : files) dates[file] = PictureDateTaken(file).value_or(FileTime(file));
    std::stable_sort(files.begin(), files.end(), [&](const fs::path& a, const fs::path& b) {
      if (dates[a] != dates[b]) return dates[a] < dates[b];
      return NameLess(a, b);
    });
  }
  return files;
}

std::vector<std::int32_t> TransitionCodes(const FolderShowOptions& options, std::size_t slides) {
  std::vector<std::int32_t> codes(slides, 0);
  if (options.transition == "cycle") {
    for (std::size_t i = 0; i < slides; ++i) codes[i] = static_cast<std::int32_t>(1 + i % 10);
  } else if (options.transition == "random") {
    std::mt19937 random(options.seed);
    for (std::int32_t& code : codes) code = static_cast<std::int32_t>(1 + random() % 10);
  } else if (const auto named = TransitionCode(options.transition)) {
    std::fill(codes.begin(), codes.end(), *named);
  } else if (options.transition.size() <= 2 && !options.transition.empty() &&
             std::all_of(options.transition.begin(), options.transition.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
             std::stoi(options.transition) <= 10) {
    std::fill(codes.begin(), codes.end(), std::stoi(options.transition));
  } else {
    std::string list;
    for (const TransitionName& entry : TransitionNames()) list += std::string(", ") + entry.name;
    throw AuthoringError("unknown transition \"" + options.transition + "\" (known: cycle, random" + list +
                         ", or a code 0 to 10)");
  }
  return codes;
}

ShowData BuildFolderShow(const std::vector<fs::path>& inputs, const FolderShowOptions& options, std::ostream& messages,
                         std::vector<fs::path>* filesRead) {
  TransitionCodes(options, 0);  // an unknown transition is refused before any work
  const std::vector<fs::path> files = CollectPictureFiles(inputs, options);

  if (filesRead != nullptr) {
    filesRead->insert(filesRead->end(), files.begin(), files.end());
    if (options.music) filesRead->push_back(*options.music);
  }

  ShowData show;
  show.PictureWidth = options.preparation.canvasWidth;
  show.PictureHeight = options.preparation.canvasHeight;
  show.BackColor = options.background;
  std::vector<std::string> warnings;
  if (options.music) {
    show.BgmFileData = ReadMusicFile(*options.music);
    warnings = CheckMusic(show.BgmFileData.Held(), options.music->string());
    show.BgmFileName = "bgm.mid";
  }

  std::vector<PictureJob> jobs;
  for (const fs::path& file : files) jobs.push_back({file, options.preparation});
  std::vector<PictureOutcome> outcomes;
  {
    ProgressBar progress(jobs.size(), options.progress, messages);
    outcomes = PreparePictures(jobs, !options.skipBad, &progress);
  }
  for (const PictureOutcome& outcome : outcomes) {
    if (outcome.picture) continue;
    if (!options.skipBad && !outcome.error.empty()) throw AuthoringError(outcome.error);
    warnings.push_back(outcome.error + "; left out");
  }

  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    if (outcomes[i].picture) kept.push_back(i);
  }
  if (kept.empty()) throw AuthoringError("none of the pictures could be used");
  const std::vector<std::int32_t> codes = TransitionCodes(options, kept.size());
  for (std::size_t s = 0; s < kept.size(); ++s) {
    PreparedPicture& picture = *outcomes[kept[s]].picture;
    SlideInfo slide;
    slide.FileName = std::to_string(s) + StoredExtension(files[kept[s]], picture);
    slide.ShowTime = options.time;
    slide.OffsetX = (show.PictureWidth - picture.width) / 2;
    slide.OffsetY = (show.PictureHeight - picture.height) / 2;
    slide.EffectNo = codes[s];
    slide.FileData = std::move(picture.bytes);
    show.Slides.push_back(std::move(slide));
  }
  show.SlideCount = static_cast<std::int32_t>(show.Slides.size());
  for (const std::string& warning : warnings) messages << "slidesaver-tool: warning: " << warning << "\n";
  return show;
}

}  // namespace slidesaver::authoring
