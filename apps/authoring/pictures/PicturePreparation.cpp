// The one policy of picture preparation, over whichever library opens the
// picture (PictureLibrary.h): refused unless a regular file within the
// players' limits once fitted; kept byte for byte when nothing would change
// it; otherwise upright, in sRGB, scaled, cut to the canvas about its centre
// and encoded.
#include <optional>
#include <string>

#include "authoring/AuthoringSystem.h"
#include "authoring/FileReplacement.h"
#include "authoring/ShowFile.h"
#include "authoring/pictures/PictureFitting.h"
#include "authoring/pictures/PictureLibrary.h"
#include "authoring/pictures/PicturePreparation.h"
#include "platform/PictureFormat.h"

namespace slidesaver::authoring {

namespace fs = std::filesystem;

void FailPicture(const fs::path& file, const std::string& what) { throw AuthoringError(Utf8FromPath(file) + ": " + what); }

namespace {

// The players' own reading of a file's header: one of their four formats,
// within their limits, declaring the size the library sees.
bool PlayersShowAsStored(const fs::path& file, std::int64_t width, std::int64_t height) {
  std::string reason;
  const std::unique_ptr<ReadableFile> bytes = OpenShowFile(file, reason);
  if (!bytes) return false;
  const PictureHeader header = ReadPictureHeader(*bytes);
  return !PictureRefusal(header, Utf8FromPath(file)) && header.Size && header.Size->Width == width &&
         header.Size->Height == height;
}

// A picture the players show as it is stored: its own bytes, untouched.
PreparedPicture KeptAsStored(const fs::path& file, const FitGeometry& g) {
  std::optional<std::vector<std::uint8_t>> bytes = ReadWholeFile(file);
  if (!bytes) FailPicture(file, "cannot read the file");
  PreparedPicture kept;
  kept.bytes = std::move(*bytes);
  kept.width = g.width;
  kept.height = g.height;
  kept.kept = true;
  return kept;
}

PreparedPicture Prepare(const fs::path& file, const PreparationSettings& settings) {
  const std::unique_ptr<LibraryPicture> picture = OpenLibraryPicture(file);
  const int orientation = picture->Orientation();
  const bool turned = orientation >= 5;
  const std::int64_t width = turned ? picture->StoredHeight() : picture->StoredWidth();
  const std::int64_t height = turned ? picture->StoredWidth() : picture->StoredHeight();
  const FitGeometry g = FitToCanvas(width, height, settings);
  if (const std::optional<std::string> refusal = BeyondPlayerLimits(g, settings)) FailPicture(file, *refusal);

  const bool unchanged = g.width == width && g.height == height && orientation == 1 && picture->NothingToConvert();
  if (unchanged && PlayersShowAsStored(file, width, height)) {
    // Decoded once in full, so that a damaged file is found now, not by the player.
    picture->DecodeWhole();
    return KeptAsStored(file, g);
  }
  picture->ScaleUpright(g.scaledWidth, g.scaledHeight);
  // Under Cover, the canvas's part about the picture's centre.
  if (g.width != g.scaledWidth || g.height != g.scaledHeight) {
    picture->Cut((g.scaledWidth - g.width) / 2, (g.scaledHeight - g.height) / 2, g.width, g.height);
  }
  PreparedPicture prepared;
  prepared.bytes = picture->Encode(settings.quality);
  prepared.width = g.width;
  prepared.height = g.height;
  return prepared;
}

}  // namespace

PreparedPicture PreparePicture(const fs::path& file, const PreparationSettings& settings) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) FailPicture(file, fs::exists(file, error) ? "not a regular file" : "no such file");
  return WithPictureLibrary(file, [&] { return Prepare(file, settings); });
}

}  // namespace slidesaver::authoring
