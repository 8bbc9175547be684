#include "startup/MediaFiles.h"

#include <algorithm>
#include <string_view>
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

bool WriteMediaFile(Platform& platform, const std::string& tempDir, const std::string& name, const StoredBytes& bytes,
                    ReadableFile* programFile) {
  if (!bytes.InProgramFile()) return WriteMediaFile(platform, tempDir, name, bytes.Held());
  if (programFile == nullptr || !IsPlainFileName(name)) return false;
  const std::string path = tempDir + name;
  if (platform.FileExists(path) && !platform.RemoveFile(path)) return false;
  std::uint64_t offset = bytes.Offset();
  return platform.WriteNewFileFrom(path, bytes.Length(), [&](std::span<std::uint8_t> chunk) {
    if (!programFile->ReadAt(offset, chunk.data(), chunk.size())) return false;
    offset += chunk.size();
    return true;
  });
}

namespace {

bool HasMusicFile(const ShowData& show) { return !show.BgmFileName.empty() && show.BgmFileName[0] != '\0'; }

// The file system's share of a file beyond its bytes: its last block, rounded up.
constexpr std::uint64_t kFileOverhead = 4096;

// The media walk that extraction, its size and the removal share: the first
// slide of each distinct picture name among the first `slides` slides
// (SlideCount at most), in slide order, up to the first slide without a
// stored record (that one and all after it count as repeated names). Names
// are compared exactly, plain or not. visit(i, slide) returns false to end
// the walk at slide i, and the walk returns i; it returns the number of
// slides it was to walk when it went through.
template <typename Visit>
std::int64_t WalkDistinctPictures(const ShowData& show, std::int64_t slides, Visit visit) {
  const std::int64_t end = std::min<std::int64_t>(show.SlideCount, slides);
  std::unordered_set<std::string_view> seen;
  for (std::int64_t i = 0; i < end; ++i) {
    const SlideInfo* slide = show.Slide(i);
    if (slide == nullptr) break;
    if (!seen.insert(slide->FileName).second) continue;
    if (!visit(i, *slide)) return i;
  }
  return end;
}

}  // namespace

std::int64_t ExtractMedia(Platform& platform, const ShowData& show, const std::string& tempDir,
                          const std::string& programPath, const std::string& musicDir) {
  if (platform.StopPending()) return 0;
  std::unique_ptr<ReadableFile> programFile;
  if (!programPath.empty()) programFile = platform.OpenForReading(programPath);
  if (HasMusicFile(show)) {
    WriteMediaFile(platform, musicDir.empty() ? tempDir : musicDir, show.BgmFileName, show.BgmFileData,
                   programFile.get());
  }
  return WalkDistinctPictures(show, show.SlideCount, [&](std::int64_t, const SlideInfo& slide) {
    if (platform.StopPending()) return false;  // the caller removes what was written
    WriteMediaFile(platform, tempDir, slide.FileName, slide.FileData, programFile.get());
    return true;
  });
}

std::uint64_t MediaBytes(const ShowData& show) {
  std::uint64_t total = 0;
  const auto add = [&total](const std::string& name, std::uint64_t size) {
    if (IsPlainFileName(name)) total += size + kFileOverhead;
  };
  if (HasMusicFile(show)) add(show.BgmFileName, show.BgmFileData.Length());
  WalkDistinctPictures(show, show.SlideCount, [&](std::int64_t, const SlideInfo& slide) {
    add(slide.FileName, slide.FileData.Length());
    return true;
  });
  return total;
}

void RemovePictures(Platform& platform, const ShowData& show, const std::string& tempDir, std::int64_t slides) {
  // One removal per distinct name, with no test before it (a file that is not
  // there just fails to be removed): a large show's pictures go with one
  // system call each, which is most of what a stop costs.
  WalkDistinctPictures(show, slides, [&](std::int64_t, const SlideInfo& slide) {
    if (IsPlainFileName(slide.FileName)) platform.RemoveFile(tempDir + slide.FileName);
    return true;
  });
}

}  // namespace slidesaver
