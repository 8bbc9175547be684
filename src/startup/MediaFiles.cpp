#include "startup/MediaFiles.h"

#include <unordered_set>

namespace slidesaver {

bool WriteMediaFile(Platform& platform, const std::string& tempDir, const std::string& name,
                    std::span<const std::uint8_t> bytes) {
  if (!IsPlainFileName(name)) return false;
  const std::string path = tempDir + name;
  // An existing entry that cannot be removed stays as it is; nothing is written over it.
  if (platform.FileExists(path) && !platform.RemoveFile(path)) return false;
  return platform.WriteNewFile(path, bytes);
}

void ExtractMedia(Platform& platform, const ShowData& show, const std::string& tempDir) {
  if (!show.BgmFileName.empty() && show.BgmFileName[0] != '\0') {
    WriteMediaFile(platform, tempDir, show.BgmFileName, show.BgmFileData);
  }
  std::unordered_set<std::string> written;  // names of earlier slides, compared exactly
  for (std::int64_t i = 0; i < show.SlideCount; ++i) {
    const SlideInfo* slide = show.Slide(i);
    if (slide == nullptr) break;  // no stored record: counts as a repeated name, and so do all after it
    if (!written.insert(slide->FileName).second) continue;
    WriteMediaFile(platform, tempDir, slide->FileName, slide->FileData);
  }
}

void RemovePictures(Platform& platform, const ShowData& show, const std::string& tempDir) {
  for (std::int64_t i = 0; i < show.SlideCount; ++i) {
    const SlideInfo* slide = show.Slide(i);
    if (slide == nullptr) break;
    if (!IsPlainFileName(slide->FileName)) continue;
    const std::string path = tempDir + slide->FileName;
    if (platform.FileExists(path)) platform.RemoveFile(path);
  }
}

}  // namespace slidesaver
