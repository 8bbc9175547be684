/*
 * Writes a show file as a copy of the player followed by the show's data block, and opens such
 * files for reading. ShowFileWriter works in order: the constructor copies the player and writes
 * the block's head, Add appends one slide record at a time, and Commit writes the trailer, fills
 * in the slide counts and puts the temporary file in place. Slides therefore need not be in memory
 * together. WriteShowFile drives the same steps for a complete show, and ReadShowFile hands an
 * opened file to the block reader.
 */
#include "authoring/ShowFile.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <streambuf>
#include <vector>

#include "authoring/AuthoringError.h"
#include "authoring/FileReplacement.h"

namespace slidesaver::authoring {

namespace fs = std::filesystem;

namespace {

// An output stream buffer over a C file, so the block writer can write into
// a file that was created exclusively.
class FileBuffer : public std::streambuf {
 public:
  explicit FileBuffer(std::FILE* file) : file_(file) {}

 protected:
  // No put area is set, so every byte goes straight to fwrite and nothing waits here when Commit
  // seeks in the same FILE. A call with eof carries no character and counts as success; a failed
  // write returns eof, which the stream takes as an error.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return std::fwrite(&ch, 1, 1, file_) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n <= 0) return 0;
    return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), file_));
  }

 private:
  std::FILE* file_;
};

}  // namespace

namespace {

// Moves the file's position to offset from its start; false on failure.
bool SeekTo(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

}  // namespace

// The order of the members matters: the buffer needs the temporary's open file and the stream
// needs the buffer. Destruction runs the other way, so the file outlives both.
struct ShowFileWriter::File {
  explicit File(const fs::path& out) : temporary(out), buffer(temporary.File()), stream(&buffer) {}
  TemporaryBeside temporary;
  FileBuffer buffer;
  std::ostream stream;
  fs::perms perms = fs::perms::owner_all;
  std::uint64_t blockStart = 0;  // the player's length
};

ShowFileWriter::ShowFileWriter(const fs::path& player, const ShowData& head, const fs::path& out) : head_(head) {
  // Only the head's fields are kept; slides arrive through Add.
  head_.Slides.clear();
  std::error_code error;
  const fs::file_status playerStatus = fs::status(player, error);
  if (error || !fs::is_regular_file(playerStatus)) {
    throw AuthoringError("player " + player.string() + " does not exist or is not a regular file");
  }
  try {
    // The running block length starts with the head and four bytes more. Add grows it by each
    // record and Commit passes it to the trailer writer. Measuring here means a head that is too
    // large fails before any output file is made.
    length_ = ShowBlockHeadLength(head_) + 4;
  } catch (const std::length_error& e) {
    throw AuthoringError(std::string("show data block exceeds the format's limits: ") + e.what());
  }
  std::ifstream in(player, std::ios::binary);
  if (!in) throw AuthoringError("cannot read player " + player.string());

  file_ = std::make_unique<File>(out);
  file_->perms = playerStatus.permissions();
  std::vector<char> buffer(1 << 20);
  // The last read usually comes up short and sets the fail state; gcount still tells how much
  // arrived, so that rest is copied before the loop ends.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > 0 && std::fwrite(buffer.data(), 1, got, file_->temporary.File()) != got) {
      throw file_->temporary.WriteFailure();
    }
    file_->blockStart += got;
  }
  // The loop ends alike at the end of the file and on a read error; only bad() tells them apart.
  if (in.bad()) throw AuthoringError("cannot read player " + player.string());
  try {
    WriteShowBlockHead(file_->stream, head_, 0);
  } catch (const std::exception&) {
    throw file_->temporary.WriteFailure();
  }
}

// Defaulted here because unique_ptr can destroy File only where the type is complete.
ShowFileWriter::~ShowFileWriter() = default;

void ShowFileWriter::Add(const SlideInfo& slide) {
  std::uint64_t record = 0;
  try {
    record = SlideRecordLength(slide);
  } catch (const std::length_error& e) {
    throw AuthoringError(std::string("show data block exceeds the format's limits: ") + e.what());
  }
  // Checked before anything of the record is written. Both terms are 64-bit, so the sum can pass
  // 2147483647 without wrapping.
  if (length_ + record > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    throw AuthoringError("show data block exceeds the format's limits: show data block is larger than 2 GiB");
  }
  try {
    WriteSlideRecord(file_->stream, slide);
  } catch (const std::exception&) {
    throw file_->temporary.WriteFailure();
  }
  length_ += record;
  ++slides_;
}

// The trailer goes first, while the position is still at the end of the block; the seeks that
// follow move it back to the counts.
void ShowFileWriter::Commit(bool keepSlideCount) {
  std::FILE* file = file_->temporary.File();
  try {
    WriteShowBlockTrailer(file_->stream, length_);
  } catch (const std::exception&) {
    throw file_->temporary.WriteFailure();
  }
  const auto put = [&](std::uint64_t offset, std::int64_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    // The lowest byte goes first whatever the machine's own order: 39 is stored as 27 00 00 00.
    const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    if (!SeekTo(file, file_->blockStart + offset) || std::fwrite(bytes, 1, 4, file) != 4) {
      throw file_->temporary.WriteFailure();
    }
  };
  // With keepSlideCount the head's own SlideCount is stored, even if it differs from the number of
  // slides added. The array count below is the number really written.
  put(kSlideCountOffset, keepSlideCount ? head_.SlideCount : slides_);
  put(SlideArrayCountOffset(head_), slides_);
  // Flushing brings out errors of writes still buffered by the C library before the temporary is
  // committed with the player's permissions.
  if (std::fflush(file) != 0) throw file_->temporary.WriteFailure();
  file_->temporary.Commit(file_->perms);
}

void WriteShowFile(const fs::path& player, const ShowData& show, const fs::path& out) {
  ShowFileWriter writer(player, show, out);
  try {
    // Called only for its length_error, so a show beyond the limits fails before its first slide
    // is written; the result is not needed.
    ShowBlockLength(show);
  } catch (const std::length_error& e) {
    throw AuthoringError(std::string("show data block exceeds the format's limits: ") + e.what());
  }
  for (const SlideInfo& slide : show.Slides) writer.Add(slide);
  writer.Commit(true);
}

namespace {

class StreamFile : public ReadableFile {
 public:
  StreamFile(std::ifstream in, std::uint64_t size) : in_(std::move(in)), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, void* destination, std::size_t n) override {
    // Subtracting instead of adding avoids overflow: with size 100 and offset 90, a read of 20
    // fails because 20 > 10.
    if (offset > size_ || n > size_ - offset) return false;
    // A read that failed earlier leaves its fail bit set, and seekg would then do nothing.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(static_cast<char*>(destination), static_cast<std::streamsize>(n));
    return in_.gcount() == static_cast<std::streamsize>(n);
  }

 private:
  std::ifstream in_;
  std::uint64_t size_;
};

}  // namespace

// On failure the result is null and reason holds the message; on success reason is left as it was.
// The size is taken once here and bounds every later ReadAt.
std::unique_ptr<ReadableFile> OpenShowFile(const fs::path& path, std::string& reason) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) {
    reason = "cannot open " + path.string() + ": not a regular file";
    return nullptr;
  }
  const std::uint64_t size = fs::file_size(path, error);
  std::ifstream in(path, std::ios::binary);
  if (error || !in) {
    reason = "cannot open " + path.string();
    return nullptr;
  }
  return std::make_unique<StreamFile>(std::move(in), size);
}

ShowReadResult ReadShowFile(const fs::path& path) {
  std::string reason;
  const std::unique_ptr<ReadableFile> file = OpenShowFile(path, reason);
  // A file that cannot be opened gives an empty show with the reason, so this failure reaches the
  // caller in the result and not as an exception.
  if (!file) return {ShowData{}, reason};
  return ReadShowData(*file);
}

}  // namespace slidesaver::authoring
