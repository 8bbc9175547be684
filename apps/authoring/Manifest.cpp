/*
 * Turns a parsed JSON manifest into a show held in memory, and stops at the first fault with an
 * AuthoringError that names the field. The canvas, colour, default fit and music are read first,
 * then the pictures are prepared together, and then the slides are read one by one in order. That
 * order matters, because the preparation needs the canvas size and the default fit, and each slide
 * looks up what was prepared for it. Maps shared by the slides record which contents and names are
 * already stored, so a repeated picture carries a placeholder instead of its bytes. The entry
 * points at the end differ in whether the JSON is already parsed or still has to be read from a
 * file.
 */
#include "authoring/Manifest.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "authoring/AuthoringSystem.h"
#include "authoring/FileReplacement.h"
#include "authoring/PrintableText.h"
#include "authoring/Sha256.h"
#include "authoring/TransitionNames.h"
#include "authoring/music/MusicCheck.h"
#include "authoring/pictures/PictureBatch.h"

namespace slidesaver::authoring {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Names and paths in messages: quoted, with NUL, controls and bytes that are not UTF-8 escaped.
// (Built by appending: GCC 12 warns falsely of overlapping copies in "\"" + string&&.)
std::string Quoted(const std::string& text) {
  std::string quoted(1, '"');
  quoted += PrintableText(text);
  quoted += '"';
  return quoted;
}

// Folds byte by byte, only to compare names; the stored name keeps its own case. The cast to
// unsigned char is needed because tolower is undefined for negative values, which bytes above 0x7F
// would be where char is signed.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Reads one manifest into the BuiltShow it was given. The maps fill up as slides are read and are
// not cleared, so a reader serves for a single Build. When a Fail leaves Build, the BuiltShow may
// be half filled and must be dropped.
class ManifestReader {
 public:
  ManifestReader(const fs::path& baseDir, std::string label, BuiltShow& built)
      : baseDir_(baseDir), label_(std::move(label)), built_(built) {}

  void Build(const json& manifest) {
    if (!manifest.is_object()) Fail("", "the manifest must be a JSON object");
    // Unknown keys are refused rather than skipped, so a misspelt optional key such as "musik" is
    // an error and not a show silently without music.
    CheckKeys(manifest, "", {"canvas", "background", "fit", "music", "slides"});

    ShowData& show = built_.show;
    if (!manifest.contains("canvas")) Fail("", "missing \"canvas\"");
    const json& canvas = manifest["canvas"];
    if (!canvas.is_object()) Fail("canvas", "must be an object {\"width\": W, \"height\": H}");
    CheckKeys(canvas, "canvas", {"width", "height"});
    show.PictureWidth = PositiveInt(canvas, "width", "canvas.width");
    show.PictureHeight = PositiveInt(canvas, "height", "canvas.height");

    if (manifest.contains("background")) {
      const json& background = manifest["background"];
      if (!background.is_string()) Fail("background", "must be a colour \"#RRGGBB\"");
      try {
        show.BackColor = ParseColor(background.get<std::string>());
      } catch (const AuthoringError& e) {
        // ParseColor knows nothing of the manifest, so its message is thrown again with the label
        // and the field in front.
        Fail("background", e.what());
      }
    }

    if (manifest.contains("fit")) fit_ = FitOf(manifest["fit"], "fit");
    if (manifest.contains("music")) ReadMusic(manifest["music"], show);

    if (!manifest.contains("slides")) Fail("", "missing \"slides\"");
    const json& slides = manifest["slides"];
    if (!slides.is_array()) Fail("slides", "must be an array of slides");
    if (slides.empty()) Fail("slides", "a show needs at least one slide");
    // Must come after the canvas and the show's fit, which go into each job, and before ReadSlide,
    // which expects to find each fitted picture in fitted_.
    PrepareFittedPictures(slides, show);
    for (std::size_t i = 0; i < slides.size(); ++i) show.Slides.push_back(ReadSlide(slides[i], i, show));
    show.SlideCount = static_cast<std::int32_t>(show.Slides.size());

    // The music was read before the slides, so its name can only be held against the pictures'
    // names here. The comparison ignores letter case: music "Tune.mid" clashes with a picture
    // stored as "tune.MID".
    if (!show.BgmFileName.empty()) {
      if (auto owner = foldedNames_.find(Lower(show.BgmFileName)); owner != foldedNames_.end()) {
        Fail("music", "the music's stored name " + Quoted(show.BgmFileName) + " is also the name of a picture (" +
                          storedNames_.at(owner->second).where + "); give the music another \"name\"");
      }
    }
  }

 private:
  // What a stored name stands for. Despite its type, file holds the content key made in ReadSlide,
  // not a path on disk; where is the first slide that took the name, for messages.
  struct StoredName {
    fs::path file;
    std::string where;
  };
  struct DecodedSize {
    int width;
    int height;
  };
  // One preparation: the same file under two fits is two keys. The defaulted ordering is what lets
  // it serve as a key in std::set and std::map.
  struct FittedKey {
    std::string file;        // canonical path
    std::optional<Fit> fit;  // nothing: stored as it is
    auto operator<=>(const FittedKey&) const = default;
  };

  std::optional<Fit> FitOf(const json& value, const std::string& where) const {
    const std::optional<Fit> fit = value.is_string() ? FitFromName(value.get<std::string>()) : std::nullopt;
    if (!fit) Fail(where, "must be \"contain\", \"cover\" or \"none\"");
    return fit;
  }

  // The slide's own fit wins over the show's. The result is empty only when neither is given, and
  // that means storing the file's own bytes; the named fit "none" is a value and still goes
  // through preparation.
  std::optional<Fit> SlideFit(const json& slide, const std::string& at) const {
    return slide.contains("fit") ? FitOf(slide["fit"], at + ".fit") : fit_;
  }

  // Every distinct picture is prepared (or, without a fit, checked) first,
  // all at once on every core; the slides then take them in order.
  void PrepareFittedPictures(const json& slides, const ShowData& show) {
    std::vector<PictureJob> jobs;
    std::vector<FittedKey> keys;
    std::set<FittedKey> seen;
    for (std::size_t i = 0; i < slides.size(); ++i) {
      const json& slide = slides[i];
      // Slides that cannot be used are passed over without a message here. ReadSlide meets the
      // same fault later and reports it with its field, so the first faulty slide in the manifest
      // is the one named.
      if (!slide.is_object() || !slide.contains("picture") || !slide["picture"].is_string()) continue;
      const std::string at = "slides[" + std::to_string(i) + "]";
      std::optional<Fit> fit;
      try {
        fit = SlideFit(slide, at);
      } catch (const AuthoringError&) {
        continue;  // the slide's own reading reports it, in slide order
      }
      const fs::path file = baseDir_ / PathFromUtf8(slide["picture"].get<std::string>());
      std::error_code error;
      if (!fs::is_regular_file(file, error)) continue;
      const FittedKey key{fs::weakly_canonical(file).string(), fit};
      // Keyed by canonical path, so "a.jpg" and "./a.jpg" with the same fit make one job.
      if (!seen.insert(key).second) continue;
      PreparationSettings settings;
      settings.canvasWidth = show.PictureWidth;
      settings.canvasHeight = show.PictureHeight;
      settings.fit = fit.value_or(Fit::None);
      // The last member marks a picture without a fit, which is only checked; the Fit::None put in
      // its settings is then just a filler. Jobs and keys must grow together, since outcomes are
      // matched to keys by index.
      jobs.push_back({file, settings, !fit});
      keys.push_back(key);
    }
    if (jobs.empty()) return;
    std::vector<PictureOutcome> outcomes = PreparePictures(jobs, true);
    for (std::size_t i = 0; i < keys.size(); ++i) fitted_.emplace(keys[i], std::move(outcomes[i]));
  }

  // Builds messages such as "show.json: slides[2].time: must be an integer"; an empty where leaves
  // the middle part out. Being noreturn, it lets callers use a value straight after their check
  // and end a function without a return.
  [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
    throw AuthoringError(label_ + ": " + (where.empty() ? "" : where + ": ") + what);
  }

  void CheckKeys(const json& object, const std::string& where, std::initializer_list<const char*> known) const {
    for (const auto& item : object.items()) {
      bool found = false;
      for (const char* key : known) found = found || item.key() == key;
      if (!found) {
        std::string list;
        for (const char* key : known) list += (list.empty() ? "" : ", ") + std::string(key);
        Fail(where, "unknown key " + Quoted(item.key()) + " (known: " + list + ")");
      }
    }
  }

  std::int32_t Int32(const json& value, const std::string& where) const {
    // The JSON library holds non-negative parsed integers as unsigned, and is_number_integer is
    // true for those too, so this test comes first. Otherwise a value above the signed 64-bit
    // range would be converted before its range is checked. 2147483647 passes and 2147483648 is
    // refused; a number written 2000.0 is a float and is refused as not an integer.
    if (value.is_number_unsigned()) {
      if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        Fail(where, "out of the 32-bit range");
      }
      return static_cast<std::int32_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
      const auto v = value.get<std::int64_t>();
      if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
        Fail(where, "out of the 32-bit range");
      }
      return static_cast<std::int32_t>(v);
    }
    Fail(where, "must be an integer");
  }

  std::int32_t PositiveInt(const json& object, const char* key, const std::string& where) const {
    // The key has to be tested first: operator[] on a const JSON object is undefined for a key
    // that is absent.
    if (!object.contains(key)) Fail(where, "missing");
    const std::int32_t v = Int32(object[key], where);
    if (v <= 0) Fail(where, "must be greater than 0");
    return v;
  }

  // Resolves a path from the manifest and records it in inputsRead, also when an earlier slide
  // already named it, so the list can hold repeats. An absolute path replaces baseDir_ under the
  // rules of operator/.
  fs::path ExistingFile(const json& value, const std::string& where) const {
    if (!value.is_string() || value.get<std::string>().empty()) Fail(where, "must be a file path");
    const std::string text = value.get<std::string>();
    // The system would read the path only up to the NUL: another file than the one named.
    if (text.find('\0') != std::string::npos) Fail(where, Quoted(text) + " is not a file path (it holds a NUL byte)");
    const fs::path path = baseDir_ / PathFromUtf8(text);
    std::error_code error;
    if (!fs::exists(path, error)) Fail(where, "no such file: " + Quoted(path.string()));
    if (!fs::is_regular_file(path, error)) Fail(where, "not a regular file: " + Quoted(path.string()));
    built_.inputsRead.push_back(path);
    return path;
  }

  std::vector<std::uint8_t> ReadBytes(const fs::path& path, const std::string& where) const {
    std::optional<std::vector<std::uint8_t>> bytes = ReadWholeFile(path);
    if (!bytes) Fail(where, "cannot read " + path.string());
    // Dereferencing the optional gives an lvalue, so without the move the whole file would be
    // copied.
    return std::move(*bytes);
  }

  // Gives the name as the bytes that go into the show. A null explicitName means the file's own
  // name is used, and the messages then suggest adding a "name". The checks after the conversion
  // look at the converted bytes, so the length limit counts stored bytes and not characters.
  std::string StoredNameOf(const json* explicitName, const fs::path& file, const std::string& where) const {
    std::string name;
    if (explicitName != nullptr) {
      if (!explicitName->is_string()) Fail(where, "must be a file name");
      name = explicitName->get<std::string>();
    } else {
      name = Utf8FromPath(file.filename());
    }
    const std::optional<std::string> stored = StoredNameBytes(name);
    if (!stored) {
      Fail(where, Quoted(name) + " cannot be written in " + StoredNameEncoding() +
                      ", in which the player reads names; give it a \"name\" that can");
    }
    name = *stored;
    if (!IsPlainFileName(name)) {
      Fail(where, Quoted(name) + " is not a plain file name (no directory, no \\ / : * ?, not empty or dots only)" +
                      (explicitName == nullptr ? "; give it a \"name\"" : ""));
    }
    if (name.size() > std::numeric_limits<std::uint16_t>::max()) Fail(where, "name is longer than 65535 bytes");
    return name;
  }

  // Accepts the short form, a path, and the object form. The name pointer refers into the
  // manifest's JSON, which outlives this call. The bytes are stored first and then checked; a
  // refusal leaves through Fail, so music that fails the check never reaches the caller.
  void ReadMusic(const json& music, ShowData& show) {
    fs::path file;
    const json* name = nullptr;
    if (music.is_string()) {
      file = ExistingFile(music, "music");
    } else if (music.is_object()) {
      CheckKeys(music, "music", {"file", "name"});
      if (!music.contains("file")) Fail("music", "missing \"file\"");
      file = ExistingFile(music["file"], "music.file");
      if (music.contains("name")) name = &music["name"];
    } else {
      Fail("music", "must be a file path or {\"file\": ..., \"name\": ...}");
    }
    show.BgmFileName = StoredNameOf(name, file, name != nullptr ? "music.name" : "music");
    show.BgmFileData = ReadBytes(file, "music");
    try {
      for (const std::string& warning : CheckMusic(show.BgmFileData.Held(), file.string())) {
        built_.warnings.push_back(label_ + ": music: " + warning);
      }
    } catch (const AuthoringError& e) {
      Fail("music", e.what());
    }
  }

  // The file's size and SHA-256, once per file.
  std::string ContentKey(const fs::path& file, const std::string& where) {
    const std::string path = fs::weakly_canonical(file).string();
    // Keyed by path, so a picture used by many slides is read and hashed once.
    if (auto found = contentKeys_.find(path); found != contentKeys_.end()) return found->second;
    std::ifstream in(file, std::ios::binary);
    if (!in) Fail(where, "cannot read " + file.string());
    Sha256 sha;
    std::vector<char> chunk(1 << 16);
    std::uint64_t size = 0;
    // The last read usually comes up short and sets eof and fail together, yet its bytes count: a
    // file of 70000 bytes gives a chunk of 65536 and one of 4464. So gcount is used for each
    // chunk, and only bad() after the loop tells a real read error from the end of the file.
    while (in) {
      in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      sha.Update({reinterpret_cast<const std::uint8_t*>(chunk.data()), static_cast<std::size_t>(in.gcount())});
      size += static_cast<std::uint64_t>(in.gcount());
    }
    if (in.bad()) Fail(where, "cannot read " + file.string());
    return contentKeys_.emplace(path, std::to_string(size) + ":" + DigestHex(sha.Final())).first->second;
  }

  // The size of a picture stored as it is, needed to centre it. It looks first among sizes found
  // here, then at the outcome of the early check, filed under the path with an empty fit, and
  // decodes the file only when neither has an answer.
  DecodedSize Decode(const fs::path& file, const std::string& where) {
    const std::string key = fs::weakly_canonical(file).string();
    if (auto found = decoded_.find(key); found != decoded_.end()) return found->second;
    if (auto checked = fitted_.find(FittedKey{key, std::nullopt}); checked != fitted_.end()) {
      if (checked->second.picture) return {checked->second.picture->width, checked->second.picture->height};
      if (!checked->second.error.empty()) Fail(where, "the player cannot decode this picture: " + checked->second.error);
    }
    try {
      const StoredPictureSize stored = CheckPictureAsStored(file);
      const DecodedSize size{stored.width, stored.height};
      decoded_.emplace(key, size);
      return size;
    } catch (const AuthoringError& e) {
      Fail(where, std::string("the player cannot decode this picture: ") + e.what());
    }
  }

  // Reads one slide and records its name and content for the slides after it. Slides must be read
  // in order: the first use of a content carries the bytes, and later uses under the same name
  // carry the placeholder.
  SlideInfo ReadSlide(const json& slide, std::size_t index, const ShowData& show) {
    const std::string at = "slides[" + std::to_string(index) + "]";
    if (!slide.is_object()) Fail(at, "must be an object");
    CheckKeys(slide, at, {"picture", "name", "time", "fit", "offset", "transition"});
    if (!slide.contains("picture")) Fail(at, "missing \"picture\"");
    const fs::path file = ExistingFile(slide["picture"], at + ".picture");
    const std::optional<Fit> fit = SlideFit(slide, at);
    // A picture is known by its bytes, so two files alike are stored once;
    // fitted in two ways it is two stored files.
    const fs::path canonical = fit ? fs::path(ContentKey(file, at + ".picture") + "\n" + std::to_string(int(*fit)))
                                   : fs::path(ContentKey(file, at + ".picture"));
    // Points into fitted_, whose map nodes stay in place and which is not changed once the slides
    // are being read.
    const PreparedPicture* prepared = nullptr;
    if (fit) {
      const auto found = fitted_.find(FittedKey{fs::weakly_canonical(file).string(), *fit});
      if (found == fitted_.end() || !found->second.picture) {
        Fail(at + ".picture", found == fitted_.end() || found->second.error.empty() ? "not prepared"
                                                                                    : found->second.error);
      }
      prepared = &*found->second.picture;
    }
    const DecodedSize size = prepared != nullptr ? DecodedSize{prepared->width, prepared->height}
                                                 : Decode(file, at + ".picture");

    SlideInfo info;
    const json* explicitName = slide.contains("name") ? &slide["name"] : nullptr;
    std::optional<std::string> shared;
    if (auto first = firstNameOfFile_.find(canonical.string()); first != firstNameOfFile_.end()) {
      shared = first->second;
    }
    // If slide 0 stores a.jpg and slide 1 names b.jpg with the same bytes and fit, slide 1 becomes
    // "a.jpg" too and takes the placeholder branch below. An explicit name is kept instead, and a
    // new one stores the bytes a second time.
    if (shared && explicitName == nullptr) {
      info.FileName = *shared;
    } else {
      info.FileName = StoredNameOf(explicitName, file, explicitName != nullptr ? at + ".name" : at + ".picture");
    }

    if (auto owner = storedNames_.find(info.FileName); owner != storedNames_.end()) {
      // The same name is fine for the same content only. One a.jpg used with "contain" and later
      // with "cover" has two content keys and one default name, so it ends here until a slide gets
      // its own "name".
      if (owner->second.file != canonical) {
        Fail(at, "stored name " + Quoted(info.FileName) + " is already used by " + owner->second.where +
                     " for another file; give this slide a \"name\"");
      }
      info.FileData = PicturePlaceholder();
    } else {
      // Reached only when the exact name is free, so a match here differs in case alone, as
      // "A.jpg" does from "a.jpg".
      if (auto folded = foldedNames_.find(Lower(info.FileName)); folded != foldedNames_.end()) {
        const std::string& name = folded->second;
        Fail(at, "stored name " + Quoted(info.FileName) + " differs from " + Quoted(name) + " (" +
                     storedNames_.at(name).where +
                     ") only in letter case, which a Windows file system does not tell apart; give this slide a "
                     "\"name\"");
      }
      // These two maps are filled together, and the at() lookups by a folded name rely on that. In
      // firstNameOfFile_, emplace leaves an existing entry alone, so a content stored again under
      // another name keeps its first name for later slides.
      storedNames_.emplace(info.FileName, StoredName{canonical, at});
      foldedNames_.emplace(Lower(info.FileName), info.FileName);
      firstNameOfFile_.emplace(canonical.string(), info.FileName);
      info.FileData = prepared != nullptr ? prepared->bytes : ReadBytes(file, at + ".picture");
    }

    if (!slide.contains("time")) Fail(at + ".time", "missing (display time in milliseconds)");
    info.ShowTime = Int32(slide["time"], at + ".time");

    const json offset = slide.contains("offset") ? slide["offset"] : json("center");
    if (offset.is_string() && offset.get<std::string>() == "center") {
      // A picture larger than the canvas gets a negative offset: on a 640 by 480 canvas, an 800 by
      // 300 picture lands at x = (640 - 800) / 2 = -80 and y = (480 - 300) / 2 = 90.
      info.OffsetX = static_cast<std::int32_t>((static_cast<std::int64_t>(show.PictureWidth) - size.width) / 2);
      info.OffsetY = static_cast<std::int32_t>((static_cast<std::int64_t>(show.PictureHeight) - size.height) / 2);
    } else if (offset.is_array() && offset.size() == 2) {
      info.OffsetX = Int32(offset[0], at + ".offset[0]");
      info.OffsetY = Int32(offset[1], at + ".offset[1]");
    } else {
      Fail(at + ".offset", "must be [x, y] or \"center\"");
    }

    info.EffectNo = 0;
    if (slide.contains("transition")) {
      const json& transition = slide["transition"];
      if (transition.is_string()) {
        const auto code = TransitionCode(transition.get<std::string>());
        if (!code) {
          std::string list;
          for (const TransitionName& entry : TransitionNames()) list += (list.empty() ? "" : ", ") + std::string(entry.name);
          Fail(at + ".transition", "unknown transition " + Quoted(transition.get<std::string>()) + " (known: " + list + ")");
        }
        info.EffectNo = *code;
      } else if (transition.is_number_integer()) {
        const std::int32_t code = Int32(transition, at + ".transition");
        if (code < 0 || code > 10) Fail(at + ".transition", "code " + std::to_string(code) + " is not 0 to 10");
        info.EffectNo = code;
      } else {
        Fail(at + ".transition", "must be a code 0 to 10 or a transition name");
      }
    }
    return info;
  }

  fs::path baseDir_;
  std::string label_;
  BuiltShow& built_;
  std::map<std::string, StoredName> storedNames_;
  std::map<std::string, std::string> foldedNames_;  // lower-cased stored name -> the stored name
  std::map<std::string, std::string> firstNameOfFile_;
  std::map<std::string, DecodedSize> decoded_;
  std::map<std::string, std::string> contentKeys_;  // canonical path -> size and digest
  std::optional<Fit> fit_;
  std::map<FittedKey, PictureOutcome> fitted_;
};

// Works on the library's message text; a message without the expected tag is returned whole.
std::string ParseErrorText(const std::string& what) {
  // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." without its tag
  const std::size_t tagEnd = what.find("] ");
  return what.rfind("[json.exception.", 0) == 0 && tagEnd != std::string::npos ? what.substr(tagEnd + 2) : what;
}

}  // namespace

std::int32_t ParseColor(const std::string& text) {
  if (text.size() != 7 || text[0] != '#') {
    throw AuthoringError("bad colour " + Quoted(text) + ": expected \"#RRGGBB\"");
  }
  std::uint32_t rgb = 0;
  for (std::size_t i = 1; i < 7; ++i) {
    const char c = text[i];
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      throw AuthoringError("bad colour " + Quoted(text) + ": expected \"#RRGGBB\"");
    }
    // Each digit shifts the earlier ones up by four bits, so the six digits end as 0xRRGGBB. The
    // bytes are then put in reverse order: "#FF8000" is read as 0xFF8000 and returned as 0x0080FF.
    rgb = (rgb << 4) | digit;
  }
  const std::uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return static_cast<std::int32_t>(r | (g << 8) | (b << 16));
}

// For a manifest already parsed: paths resolve against baseDir, and label stands where a file name
// would in messages. No manifest file is listed in inputsRead.
BuiltShow BuildShowFromManifest(const json& manifest, const fs::path& baseDir, const std::string& label) {
  BuiltShow built;
  ManifestReader(baseDir, label, built).Build(manifest);
  return built;
}

BuiltShow BuildShowFromManifest(const fs::path& manifestPath) {
  const std::string label = manifestPath.string();
  std::error_code error;
  if (!fs::is_regular_file(manifestPath, error)) throw AuthoringError(label + ": no such file");
  std::ifstream in(manifestPath, std::ios::binary);
  if (!in) throw AuthoringError(label + ": cannot read");
  json manifest;
  try {
    manifest = json::parse(in);
  } catch (const json::parse_error& e) {
    throw AuthoringError(label + ": bad JSON: " + ParseErrorText(e.what()));
  }
  // A bare "show.json" has an empty parent path, so the current directory is named outright.
  const fs::path base = manifestPath.parent_path().empty() ? fs::path(".") : manifestPath.parent_path();
  BuiltShow built;
  // The manifest goes in first, ahead of the music and the pictures that Build adds.
  built.inputsRead.push_back(manifestPath);
  ManifestReader(base, label, built).Build(manifest);
  return built;
}

}  // namespace slidesaver::authoring
