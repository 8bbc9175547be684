/*
 * Turns picture files and folders into a show's slides. PlanFolderShow checks the transition,
 * collects and orders the files, folds duplicates and reads the music; AddFolderSlides then
 * prepares the planned pictures and passes finished slides to a callback. BuildFolderShow joins
 * the two and gathers the slides in memory. The picture order fixed in the plan carries through to
 * the end: transition codes and the numbering of equal names both follow it.
 */
#include "FolderShow.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>

#include "AuthoringHost.h"
#include "MusicCheck.h"
#include "NameOrder.h"
#include "PictureBatch.h"
#include "ProgressBar.h"
#include "Sha256.h"
#include "ShowFile.h"
#include "TransitionNames.h"

namespace slidesaver::authoring {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text) {
  // tolower is undefined for negative values other than EOF, so bytes above 0x7F must pass through
  // unsigned char.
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
  // The path breaks ties between equal names, so the result does not depend on the order in which
  // the system lists a folder.
  return a < b;
}

// "YYYY:MM:DD HH:MM:SS" in local time, as cameras write their dates.
std::string FileTime(const fs::path& file) {
  std::error_code error;
  const auto written = fs::last_write_time(file, error);
  // The empty text sorts before every real date, so under PictureOrder::Date such a file comes
  // first.
  if (error) return "";
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
  return text;
}

// Folder by folder: a folder's own pictures by name, then each subfolder's,
// the subfolders in name order.
bool FolderLess(const fs::path& a, const fs::path& b) {
  const fs::path folderA = a.parent_path(), folderB = b.parent_path();
  auto partA = folderA.begin(), partB = folderB.begin();
  // Walks both folder paths one component at a time; the first differing component decides.
  // Components that the user's order ranks as equal but that are spelled differently fall back to
  // plain path comparison, which keeps the pictures of two such folders from mixing.
  for (; partA != folderA.end() && partB != folderB.end(); ++partA, ++partB) {
    if (*partA == *partB) continue;
    if (const int order = NameOrder::User().Compare(*partA, *partB); order != 0) return order < 0;
    return *partA < *partB;
  }
  // One folder contains the other here, and the shorter path goes first: p/x.jpg comes before
  // p/2024/a.jpg because only the second still has a component left. With both at their end the
  // folder is the same and the file name decides.
  if (partA != folderA.end() || partB != folderB.end()) return partB != folderB.end();
  return NameLess(a, b);
}

std::vector<fs::path> FolderPictures(const fs::path& folder, bool recursive, PictureOrder order) {
  std::vector<fs::path> found;
  std::error_code error;
  const auto visit = [&](const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    // The type check follows symbolic links, so a link to a picture counts as one. The extension
    // alone decides what is a picture here; the contents are not opened.
    if (!name.empty() && name[0] != '.' && entry.is_regular_file(error) && HasPictureExtension(entry.path())) {
      found.push_back(entry.path());
    }
  };
  if (recursive) {
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
      // Keeps the walk out of hidden folders. The call must come before the loop's increment,
      // which is the step that would descend; continue still runs that increment.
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
  // A listing that breaks off partway fails as a whole, so a show is not made silently from half a
  // folder.
  if (error) throw AuthoringError(folder.string() + ": cannot list the folder: " + error.message());
  std::sort(found.begin(), found.end(), order == PictureOrder::Folders ? FolderLess : NameLess);
  return found;
}

std::vector<std::uint8_t> ReadMusicFile(const fs::path& file) {
  std::error_code error;
  // Checked before opening, since opening a named pipe for reading could block. Links to regular
  // files pass.
  if (!fs::is_regular_file(file, error)) throw AuthoringError(file.string() + ": no such file");
  std::optional<std::vector<std::uint8_t>> bytes = ReadWholeFile(file);
  if (!bytes) throw AuthoringError(file.string() + ": cannot read the file");
  return std::move(*bytes);
}

// The stored format's usual extension, from the bytes' signature.
std::string FormatExtension(std::span<const std::uint8_t> bytes) {
  // An unrecognised signature gives an empty string, which StoredPictureName takes as a reason to
  // leave the file's extension alone.
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return ".jpg";
  if (bytes.size() >= 4 && bytes[0] == 0x89 && bytes[1] == 'P') return ".png";
  if (bytes.size() >= 3 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F') return ".gif";
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return ".bmp";
  return "";
}

bool ExtensionNames(const std::string& extension, const std::string& format) {
  const std::string lower = Lower(extension);
  // JPEG has several usual extensions, so holiday.JPEG keeps its name, while the other formats
  // must match exactly apart from case.
  if (format == ".jpg") return lower == ".jpg" || lower == ".jpeg" || lower == ".jpe" || lower == ".jfif";
  return lower == format;
}

// The length of the UTF-8 sequence that starts text (1 for a byte that starts none).
std::size_t SequenceLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  // The lead byte tells the length: 0xC3 starts two bytes, 0xE2 three, 0xF0 four. A stray
  // continuation byte counts as one, and the minimum stops a truncated sequence at the end of the
  // text. The result is at least 1 for non-empty text, so a caller's loop moves on; empty text is
  // not allowed.
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return std::min(length, text.size());
}

// The system's devices: "CON", "nul.jpg", "COM1.x.png" open a device on Windows, in any folder.
bool IsWindowsDeviceName(const std::string& name) {
  // Only the part before the first dot counts, so COM1.x.png is tested as com1.
  std::string base = Lower(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (const char* device : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
    if (base == device) return true;
  }
  // COM0-9 and LPT0-9, and the superscript digits 1, 2 and 3 (U+00B9, U+00B2, U+00B3,
  // as one byte in the ANSI code page or two in UTF-8).
  std::string digit = base.size() > 3 ? base.substr(3) : "";
  // Drops the UTF-8 lead byte, leaving the same single byte that the ANSI code page uses for the
  // superscript digit.
  if (digit.size() == 2 && digit[0] == '\xC2') digit.erase(0, 1);
  // Exactly one digit must follow: com1 is a device, com and com10 are not.
  return (base.rfind("com", 0) == 0 || base.rfind("lpt", 0) == 0) && digit.size() == 1 &&
         ((digit[0] >= '0' && digit[0] <= '9') || digit[0] == '\xB9' || digit[0] == '\xB2' || digit[0] == '\xB3');
}

// What an input that is neither a file nor a folder is.
std::string NeitherFileNorFolder(const fs::path& input) {
  std::error_code error;
  // The caller has already dealt with regular files and folders, so what arrives here is a special
  // file, a missing entry or one whose status cannot be read. The last keeps the system's reason,
  // for instance a denied permission.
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
      found = FolderPictures(input, options.recursive, options.order);
    } else if (fs::is_regular_file(input, error)) {
      // A file named directly is taken whatever its extension; only files found in folders are
      // filtered by it.
      found.push_back(input);
    } else {
      throw AuthoringError(input.string() + ": " + NeitherFileNorFolder(input));
    }
    for (const fs::path& file : found) {
      // A file whose canonical path cannot be told is never taken for another.
      const fs::path key = fs::weakly_canonical(file, error);
      // The canonical path makes a.jpg, ./a.jpg and a link to it one entry. The first one met
      // stays, under the path it was found by.
      if (error || seen.insert(key).second) files.push_back(file);
    }
  }
  if (files.empty()) {
    std::string where;
    for (const fs::path& input : inputs) where += (where.empty() ? "" : ", ") + Utf8FromPath(input);
    throw AuthoringError("no pictures found in " + where + (options.recursive ? " or its subfolders" : "") +
                         " (looked for .jpg .png .gif .bmp .webp .heic .avif .tif .jxl files)");
  }
  // Sorts across all inputs, so files from several folders are merged by name. None and Folders
  // skip this and keep the inputs in the order given.
  if (options.order == PictureOrder::Name) std::stable_sort(files.begin(), files.end(), NameLess);
  if (options.order == PictureOrder::Date) {
    std::map<fs::path, std::string> dates;
    // Dates are looked up once per file before sorting, because the comparison runs many times. In
    // the year-first form of FileTime, comparing text is comparing time: 2024:01:31 sorts before
    // 2024:02:01.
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
    // Slide 0 gets code 1, slide 9 gets code 10 and slide 10 starts again at 1. Code 0 is not part
    // of the cycle.
    for (std::size_t i = 0; i < slides; ++i) codes[i] = static_cast<std::int32_t>(1 + i % 10);
  } else if (options.transition == "random") {
    // The standard fixes the output of mt19937, so the same seed and slide count give the same
    // codes again.
    std::mt19937 random(options.seed);
    for (std::int32_t& code : codes) code = static_cast<std::int32_t>(1 + random() % 10);
  } else if (const auto named = TransitionCode(options.transition)) {
    // Names are tried before numbers. The numeric branch then accepts at most two digits, so stoi
    // cannot throw or overflow: 07 gives 7, while 11 falls through to the error.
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

std::string PackedLine(std::int64_t slides, const PackSummary& summary, const std::string& build,
                       const std::string& out) {
  std::string line = "packed " + std::to_string(slides) + (slides == 1 ? " slide" : " slides");
  if (!summary.music.empty()) line += " with the music " + summary.music;
  // Gathered separately so that the brackets appear only when there is something in them, as in (1
  // duplicate folded, 2 pictures left out).
  std::string notes;
  if (summary.folded > 0) {
    notes += std::to_string(summary.folded) + (summary.folded == 1 ? " duplicate" : " duplicates") + " folded";
  }
  if (!summary.leftOut.empty()) {
    notes += (notes.empty() ? "" : ", ") + std::to_string(summary.leftOut.size()) +
             (summary.leftOut.size() == 1 ? " picture" : " pictures") + " left out";
  }
  if (!notes.empty()) line += " (" + notes + ")";
  return line + " onto the " + build + " player: " + out;
}

namespace {

// The files in order, each whose bytes are those of an earlier one left out.
// Only files of one size are compared, by their SHA-256.
std::vector<fs::path> FoldDuplicates(const std::vector<fs::path>& files, std::size_t& folded) {
  // The first pass only asks for sizes. A file whose size occurs once cannot have a duplicate and
  // is not read at all in the second pass.
  std::vector<std::uintmax_t> sizes(files.size(), 0);
  std::map<std::uintmax_t, std::size_t> perSize;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::error_code error;
    sizes[i] = fs::file_size(files[i], error);
    if (error) sizes[i] = UINTMAX_MAX - i;  // never taken for another; preparing it says what is wrong
    ++perSize[sizes[i]];
  }
  std::vector<fs::path> kept;
  std::set<std::pair<std::uintmax_t, std::string>> seen;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (perSize[sizes[i]] > 1) {
      std::ifstream in(files[i], std::ios::binary);
      Sha256 sha;
      std::vector<char> chunk(1 << 16);
      while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // The last read usually ends short and sets the stream's end state, yet its bytes count:
        // gcount gives the part of the chunk that was filled.
        sha.Update({reinterpret_cast<const std::uint8_t*>(chunk.data()), static_cast<std::size_t>(in.gcount())});
      }
      // The first file with a given size and digest is inserted and kept; a later one fails to
      // insert and is dropped, so the survivors stay in order.
      if (!in.bad() && !seen.insert({sizes[i], DigestHex(sha.Final())}).second) {
        ++folded;
        continue;
      }
    }
    kept.push_back(files[i]);
  }
  return kept;
}

}  // namespace

std::string StoredPictureName(const fs::path& source, std::span<const std::uint8_t> bytes, std::set<std::string>& taken) {
  std::string own = Utf8FromPath(source.filename());
  const std::size_t dot = own.rfind('.');
  // A dot in first place starts a hidden name, not an extension.
  const std::string extension = dot == std::string::npos || dot == 0 ? "" : own.substr(dot);
  const std::string format = FormatExtension(bytes);
  // Preparation may have changed the format: photo.heic whose bytes are now JPEG becomes
  // photo.jpg. The old extension is replaced, not added to.
  if (!format.empty() && !ExtensionNames(extension, format)) own = own.substr(0, own.size() - extension.size()) + format;
  std::string name;
  if (const std::optional<std::string> whole = StoredNameBytes(own)) {
    name = *whole;
  } else {
    // The whole name could not be encoded, so it is converted one character at a time and only the
    // characters that fail turn into an underscore.
    for (std::size_t i = 0; i < own.size();) {
      const std::size_t length = SequenceLength(std::string_view(own).substr(i));
      const std::optional<std::string> character = StoredNameBytes(std::string_view(own).substr(i, length));
      name += character && !character->empty() ? *character : "_";
      i += length;
    }
  }
  // What the players or a Windows file system refuse in a name, or read otherwise.
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  }
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.back() = '_';
  if (name.empty() || name.find_first_not_of('.') == std::string::npos) name = "picture" + format;
  // Runs after the replacements above, on the name as it would be stored: nul.jpg becomes
  // _nul.jpg.
  if (IsWindowsDeviceName(name)) name.insert(0, "_");

  // Where the number goes: before the last extension, or at the end when there is none or the only
  // dot leads the name.
  const std::size_t cut = name.rfind('.') == std::string::npos || name.rfind('.') == 0 ? name.size() : name.rfind('.');
  std::string unique = name;
  // Names are compared in lower case because Windows file systems usually ignore case. After
  // a.jpg, a picture called A.JPG is stored as A-2.JPG. The insert in the condition also reserves
  // the name that ends the loop.
  for (int n = 2; !taken.insert(Lower(unique)).second; ++n) {
    unique = name.substr(0, cut) + "-" + std::to_string(n) + name.substr(cut);
  }
  return unique;
}

FolderShowPlan PlanFolderShow(const std::vector<fs::path>& inputs, const FolderShowOptions& options,
                              std::vector<fs::path>* filesRead) {
  TransitionCodes(options, 0);  // an unknown transition is refused before any work
  const std::vector<fs::path> files = CollectPictureFiles(inputs, options);
  if (filesRead != nullptr) {
    // Recorded before folding, so a dropped duplicate is still protected from being overwritten by
    // the output.
    filesRead->insert(filesRead->end(), files.begin(), files.end());
    if (options.music) filesRead->push_back(*options.music);
  }
  FolderShowPlan plan;
  plan.pictures = FoldDuplicates(files, plan.summary.folded);
  plan.head.PictureWidth = options.preparation.canvasWidth;
  plan.head.PictureHeight = options.preparation.canvasHeight;
  plan.head.BackColor = options.background;
  if (options.music) {
    plan.head.BgmFileData = ReadMusicFile(*options.music);
    plan.warnings = CheckMusic(plan.head.BgmFileData.Held(), options.music->string());
    // The music is stored under this fixed name whatever the file was called; the user's own name
    // survives only in the summary.
    plan.head.BgmFileName = "bgm.mid";
    plan.summary.music = Utf8FromPath(options.music->filename());
  }
  return plan;
}

PackSummary AddFolderSlides(const FolderShowPlan& plan, const FolderShowOptions& options, std::ostream& messages,
                            const std::function<void(SlideInfo&&)>& add) {
  PackSummary summary = plan.summary;
  std::vector<std::string> warnings = plan.warnings;
  std::string firstFailure;
  std::vector<PictureJob> jobs;
  // Jobs and plan.pictures share their indexes, which lets the callback below find a picture's
  // source by i.
  for (const fs::path& file : plan.pictures) jobs.push_back({file, options.preparation});
  const std::vector<std::int32_t> codes = TransitionCodes(options, jobs.size());
  // Seeded with the music's stored name, so a picture cannot take it.
  std::set<std::string> taken{Lower(plan.head.BgmFileName)};
  std::size_t slides = 0;
  {
    // The inner scope ends the progress bar before the warnings are written to the same stream.
    ProgressBar progress(jobs.size(), options.progress, messages);
    PreparePicturesInOrder(jobs, !options.skipBad, [&](std::size_t i, PictureOutcome& outcome) {
      if (!outcome.picture) {
        if (outcome.error.empty()) return;  // not started after a failure
        if (!options.skipBad) throw AuthoringError(outcome.error);
        // Kept for the message that is needed when no picture at all can be used.
        if (summary.leftOut.empty()) firstFailure = outcome.error;
        warnings.push_back(outcome.error + "; left out");
        summary.leftOut.push_back(plan.pictures[i]);
        return;
      }
      PreparedPicture& picture = *outcome.picture;
      SlideInfo slide;
      // The name needs the bytes to tell the format, so it must be made before they are moved into
      // the slide.
      slide.FileName = StoredPictureName(plan.pictures[i], picture.bytes, taken);
      slide.ShowTime = options.time;
      // Centres the picture: 1440 pixels wide on a canvas of 1920 gives an offset of 240. An odd
      // remainder loses its half pixel.
      slide.OffsetX = (plan.head.PictureWidth - picture.width) / 2;
      slide.OffsetY = (plan.head.PictureHeight - picture.height) / 2;
      // Counts slides made, not pictures tried. With cycle, three pictures of which the second is
      // left out get codes 1 and 2, without a gap.
      slide.EffectNo = codes[slides++];
      slide.FileData = std::move(picture.bytes);
      add(std::move(slide));
    }, &progress);
  }
  if (slides == 0) {
    // Each left out: say why of the first, as pack without --skip-bad would have.
    throw AuthoringError("none of the pictures could be used" +
                         (summary.leftOut.empty() ? std::string() : "; the first: " + firstFailure));
  }
  // Written once all slides have been handed over, the music's warnings first; a failure that
  // throws earlier leaves them unprinted.
  for (const std::string& warning : warnings) messages << "slidesaver-tool: warning: " << warning << "\n";
  return summary;
}

ShowData BuildFolderShow(const std::vector<fs::path>& inputs, const FolderShowOptions& options, std::ostream& messages,
                         std::vector<fs::path>* filesRead) {
  const FolderShowPlan plan = PlanFolderShow(inputs, options, filesRead);
  ShowData show = plan.head;
  AddFolderSlides(plan, options, messages, [&](SlideInfo&& slide) { show.Slides.push_back(std::move(slide)); });
  // The plan's head has no slides yet, so the count is set only after they have all been added.
  show.SlideCount = static_cast<std::int32_t>(show.Slides.size());
  return show;
}

}  // namespace slidesaver::authoring
