#include "startup/MediaFiles.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/ShowFailure.h"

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

void ExtractMusic(Platform& platform, const ShowData& show, const std::string& tempDir,
                  const std::string& programPath, const std::string& musicDir) {
  if (platform.StopPending() || !HasMusicFile(show)) return;
  std::unique_ptr<ReadableFile> programFile;
  if (!programPath.empty() && show.BgmFileData.InProgramFile()) programFile = platform.OpenForReading(programPath);
  WriteMediaFile(platform, musicDir.empty() ? tempDir : musicDir, show.BgmFileName, show.BgmFileData,
                 programFile.get());
}

namespace {

// Stored bytes read where they lie: in the program file or held. A header
// is read in many small pieces near the start, so the first bytes in the
// program file are read once, in one piece.
class StoredReader : public ReadableFile {
 public:
  StoredReader(const StoredBytes& bytes, ReadableFile* programFile) : bytes_(bytes), programFile_(programFile) {}
  std::uint64_t Size() const override { return bytes_.Length(); }
  bool ReadAt(std::uint64_t offset, void* destination, std::size_t n) override {
    if (offset > bytes_.Length() || n > bytes_.Length() - offset) return false;
    auto* out = static_cast<std::uint8_t*>(destination);
    if (!bytes_.InProgramFile()) {
      std::copy_n(bytes_.Held().data() + offset, n, out);
      return true;
    }
    if (programFile_ == nullptr) return false;
    if (start_.empty()) {
      start_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(bytes_.Length(), kStart)));
      if (!programFile_->ReadAt(bytes_.Offset(), start_.data(), start_.size())) start_.clear();
    }
    if (offset + n <= start_.size()) {
      std::copy_n(start_.data() + offset, n, out);
      return true;
    }
    return programFile_->ReadAt(bytes_.Offset() + offset, destination, n);
  }

 private:
  static constexpr std::uint64_t kStart = 16384;
  const StoredBytes& bytes_;
  ReadableFile* programFile_;
  std::vector<std::uint8_t> start_;
};

}  // namespace

PictureWriter::PictureWriter(Platform& platform, const ShowData& show, std::string tempDir, std::string programPath)
    : platform_(platform), show_(show), tempDir_(std::move(tempDir)), programPath_(std::move(programPath)) {
  try {
    thread_ = platform_.StartThread([this] { Write(); });
  } catch (const std::exception&) {
    Write();  // no thread to be had: every file before the show
  }
}

PictureWriter::~PictureWriter() { Stop(); }

void PictureWriter::Write() {
  std::unique_ptr<ReadableFile> programFile;
  try {
    if (!programPath_.empty()) programFile = platform_.OpenForReading(programPath_);
  } catch (...) {
    // Only the pictures held in the show can be written.
  }
  std::int64_t i = 0;
  {
    std::lock_guard lock(mutex_);
    i = done_;  // on again after a stop before the window, from where it ended
  }
  for (; i < show_.SlideCount; ++i) {
    const SlideInfo* slide = show_.Slide(i);
    if (slide == nullptr) {
      i = show_.SlideCount;  // no stored record: counts as a repeated name, and so do all after it
      break;
    }
    {
      std::lock_guard lock(mutex_);
      // Before the window a stop is seen before the next file, as ExtractMedia sees it.
      if (stopping_ || (!shown_ && platform_.StopPending())) break;
      if (!names_.insert(slide->FileName).second) {
        done_ = i + 1;
        continue;
      }
    }
    try {
      WriteMediaFile(platform_, tempDir_, slide->FileName, slide->FileData, programFile.get());
    } catch (...) {
      // That file is missing; the next one is still written.
    }
    std::lock_guard lock(mutex_);
    done_ = i + 1;
    written_.notify_all();
  }
  std::lock_guard lock(mutex_);
  done_ = i;
  finished_ = true;
  written_.notify_all();
}

void PictureWriter::AwaitSlide(std::size_t slide) {
  std::unique_lock lock(mutex_);
  written_.wait(lock, [&] { return finished_ || static_cast<std::uint64_t>(done_) > slide; });
  if (static_cast<std::uint64_t>(done_) <= slide) throw StopBeforeShow{};
}

void PictureWriter::Shown() {
  {
    std::lock_guard lock(mutex_);
    shown_ = true;
    if (!finished_ || stopping_ || done_ >= show_.SlideCount) return;
    finished_ = false;  // a stop ended it before the window: the rest now
  }
  if (thread_.joinable()) thread_.join();
  try {
    thread_ = platform_.StartThread([this] { Write(); });
  } catch (const std::exception&) {
    Write();
  }
}

std::unique_ptr<ReadableFile> PictureWriter::OpenStored(std::size_t slide) {
  const SlideInfo* info = show_.Slide(static_cast<std::int64_t>(slide));
  if (info == nullptr) return nullptr;
  if (info->FileData.InProgramFile()) {
    if (!stored_ && !programPath_.empty()) stored_ = platform_.OpenForReading(programPath_);
    if (!stored_) return nullptr;
  }
  return std::make_unique<StoredReader>(info->FileData, stored_.get());
}

PictureFiles PictureWriter::Files() {
  return PictureFiles{[this](std::size_t slide) { AwaitSlide(slide); },
                      [this](std::size_t slide) { return OpenStored(slide); }, [this] { Shown(); }};
}

std::int64_t PictureWriter::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  return done_;
}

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
