#include "ShowFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <streambuf>
#include <string_view>
#include <vector>

#include "AuthoringHost.h"

namespace slidesaver::authoring {

namespace fs = std::filesystem;

namespace {

// An output stream buffer over a C file, so the block writer can write into
// a file that was created exclusively.
class FileBuffer : public std::streambuf {
 public:
  explicit FileBuffer(std::FILE* file) : file_(file) {}

 protected:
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

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string ErrnoText() { return std::strerror(errno); }

// Creates a new file with a fresh name next to target; never opens an existing entry.
std::pair<fs::path, std::FILE*> CreateTemporaryBeside(const fs::path& target) {
  std::random_device device;
  std::mt19937_64 random(device());
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    fs::path name = ".";
    name += target.filename();
    name += std::string(".tmp-") + suffix;
    const fs::path candidate = dir / name;
    errno = 0;
    if (std::FILE* file = CreateNewFile(candidate)) return {candidate, file};
    if (errno != EEXIST) {
      throw AuthoringError("cannot create a file in " + dir.string() + ": " + ErrnoText());
    }
  }
  throw AuthoringError("cannot create a temporary file in " + dir.string());
}

// A new file beside out that becomes out only when it is complete: until
// Commit succeeds, leaving the scope removes it, so out is never half written.
class TemporaryBeside {
 public:
  explicit TemporaryBeside(const fs::path& out) : out_(out) {
    auto created = CreateTemporaryBeside(out);
    path_ = std::move(created.first);
    file_.reset(created.second);
  }
  ~TemporaryBeside() {
    file_.reset();
    if (!committed_) {
      std::error_code ignored;
      fs::remove(path_, ignored);
    }
  }
  TemporaryBeside(const TemporaryBeside&) = delete;
  TemporaryBeside& operator=(const TemporaryBeside&) = delete;

  std::FILE* File() const { return file_.get(); }
  // The failure of writing out, with the system's reason.
  AuthoringError WriteFailure() const { return AuthoringError("cannot write " + out_.string() + ": " + ErrnoText()); }
  // Closes the file, gives it the mode and puts it in out's place.
  void Commit(fs::perms perms) {
    if (std::fclose(file_.release()) != 0) throw WriteFailure();
    std::error_code error;
    fs::permissions(path_, perms & fs::perms::mask, fs::perm_options::replace, error);
    if (error) throw AuthoringError("cannot set the mode of " + out_.string() + ": " + error.message());
    fs::rename(path_, out_, error);
    if (error) throw AuthoringError("cannot write " + out_.string() + ": " + error.message());
    committed_ = true;
  }

 private:
  fs::path out_;
  fs::path path_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  bool committed_ = false;
};

}  // namespace

std::string PrintableName(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      text += c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    }
  }
  return text;
}

namespace {

// The length of the well-formed UTF-8 sequence of a printable character beyond
// ASCII at the start of text (no C1 control); 0 when there is none.
std::size_t PrintableSequenceAt(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || text.size() < length) return 0;
  std::uint32_t code = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code < 0xA0) return 0;
  return length;
}

}  // namespace

std::string PrintableText(const std::string& utf8) {
  std::string text;
  for (std::size_t i = 0; i < utf8.size();) {
    if (const std::size_t length = PrintableSequenceAt(std::string_view(utf8).substr(i))) {
      text.append(utf8, i, length);
      i += length;
    } else {
      text += PrintableName(utf8.substr(i, 1));
      ++i;
    }
  }
  return text;
}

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

struct ShowFileWriter::File {
  explicit File(const fs::path& out) : temporary(out), buffer(temporary.File()), stream(&buffer) {}
  TemporaryBeside temporary;
  FileBuffer buffer;
  std::ostream stream;
  fs::perms perms = fs::perms::owner_all;
  std::uint64_t blockStart = 0;  // the player's length
};

ShowFileWriter::ShowFileWriter(const fs::path& player, const ShowData& head, const fs::path& out) : head_(head) {
  head_.Slides.clear();
  std::error_code error;
  const fs::file_status playerStatus = fs::status(player, error);
  if (error || !fs::is_regular_file(playerStatus)) {
    throw AuthoringError("player " + player.string() + " does not exist or is not a regular file");
  }
  try {
    length_ = ShowBlockHeadLength(head_) + 4;
  } catch (const std::length_error& e) {
    throw AuthoringError(std::string("show data block exceeds the format's limits: ") + e.what());
  }
  std::ifstream in(player, std::ios::binary);
  if (!in) throw AuthoringError("cannot read player " + player.string());

  file_ = std::make_unique<File>(out);
  file_->perms = playerStatus.permissions();
  std::vector<char> buffer(1 << 20);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > 0 && std::fwrite(buffer.data(), 1, got, file_->temporary.File()) != got) {
      throw file_->temporary.WriteFailure();
    }
    file_->blockStart += got;
  }
  if (in.bad()) throw AuthoringError("cannot read player " + player.string());
  try {
    WriteShowBlockHead(file_->stream, head_, 0);
  } catch (const std::exception&) {
    throw file_->temporary.WriteFailure();
  }
}

ShowFileWriter::~ShowFileWriter() = default;

void ShowFileWriter::Add(const SlideInfo& slide) {
  std::uint64_t record = 0;
  try {
    record = SlideRecordLength(slide);
  } catch (const std::length_error& e) {
    throw AuthoringError(std::string("show data block exceeds the format's limits: ") + e.what());
  }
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

void ShowFileWriter::Commit(bool keepSlideCount) {
  std::FILE* file = file_->temporary.File();
  try {
    WriteShowBlockTrailer(file_->stream, length_);
  } catch (const std::exception&) {
    throw file_->temporary.WriteFailure();
  }
  const auto put = [&](std::uint64_t offset, std::int64_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    if (!SeekTo(file, file_->blockStart + offset) || std::fwrite(bytes, 1, 4, file) != 4) {
      throw file_->temporary.WriteFailure();
    }
  };
  put(kSlideCountOffset, keepSlideCount ? head_.SlideCount : slides_);
  put(SlideArrayCountOffset(head_), slides_);
  if (std::fflush(file) != 0) throw file_->temporary.WriteFailure();
  file_->temporary.Commit(file_->perms);
}

void WriteShowFile(const fs::path& player, const ShowData& show, const fs::path& out) {
  ShowFileWriter writer(player, show, out);
  try {
    ShowBlockLength(show);
  } catch (const std::length_error& e) {
    throw AuthoringError(std::string("show data block exceeds the format's limits: ") + e.what());
  }
  for (const SlideInfo& slide : show.Slides) writer.Add(slide);
  writer.Commit(true);
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

void ReplaceFile(const fs::path& out, std::string_view bytes, fs::perms perms) {
  TemporaryBeside file(out);
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.File()) != bytes.size()) {
    throw file.WriteFailure();
  }
  file.Commit(perms);
}

namespace {

class StreamFile : public ReadableFile {
 public:
  StreamFile(std::ifstream in, std::uint64_t size) : in_(std::move(in)), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, void* destination, std::size_t n) override {
    if (offset > size_ || n > size_ - offset) return false;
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

const char* PlayerBuildName(PlayerBuild build) { return build == PlayerBuild::Linux ? "Linux" : "Windows"; }

namespace {

// The mark a player build carries, assembled here at run time so that this
// program's own data never holds it whole.
std::string PlayerMark(const char* platform) {
  std::string mark(1, '\x01');
  mark += "slidesaver-player:";
  mark += platform;
  mark += '\x01';
  return mark;
}

std::uint32_t Little32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

bool IsPortableExecutable(const std::string& bytes) {
  if (bytes.size() < 0x40 || bytes.compare(0, 2, "MZ") != 0) return false;
  const std::uint32_t header = Little32(bytes, 0x3C);
  return header <= bytes.size() - 4 && bytes.compare(header, 4, std::string("PE\0\0", 4)) == 0;
}

}  // namespace

PlayerBuild IdentifyPlayer(const fs::path& player) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(player, error);
  std::ifstream in(player, std::ios::binary);
  if (error || !in) throw AuthoringError("cannot read player " + player.string());
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    throw AuthoringError("cannot read player " + player.string());
  }
  const bool elf = bytes.compare(0, 4, "\x7F" "ELF") == 0;
  const bool pe = IsPortableExecutable(bytes);
  if (!elf && !pe) {
    throw AuthoringError("player " + player.string() + " is not a program (neither a Linux ELF file nor a Windows executable)");
  }
  const PlayerBuild build = elf ? PlayerBuild::Linux : PlayerBuild::Windows;
  if (bytes.find(PlayerMark(elf ? "linux" : "windows")) == std::string::npos) {
    throw AuthoringError("player " + player.string() + " is a " + (elf ? "Linux" : "Windows") +
                         " program but not a slidesaver player (give --player the slidesaver build)");
  }
  return build;
}

void RefuseOutputOverInputs(const fs::path& out, const std::vector<fs::path>& inputs) {
  for (const fs::path& input : inputs) {
    std::error_code error;
    if (fs::equivalent(out, input, error) && !error) {
      throw AuthoringError("--out " + out.string() + " is the same file as the input " + input.string() +
                           "; packing would overwrite it (nothing written)");
    }
  }
}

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
  if (!file) return {ShowData{}, reason};
  return ReadShowData(*file);
}

}  // namespace slidesaver::authoring
