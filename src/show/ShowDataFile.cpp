/*
 * Reads the show from the block at the end of a program file, and writes such blocks. The file's
 * last four bytes give the block's length, counting themselves, so the reader steps back from the
 * end to find the start and then reads the fields in order through BlockCursor. Music and pictures
 * stay in the file as places until ReadStoredBytes fetches them. The writing half first works out
 * lengths, which also checks the limits, and then puts out the fields in the order ReadBlock takes
 * them; a change to one side needs the same change on the other.
 */
#include "show/ShowDataFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace slidesaver {

namespace {

// Thrown only inside the reading half; ReadShowData turns it into a result's reason, so it does
// not reach callers.
struct Refusal {
  std::string reason;
};

[[noreturn]] void Refuse(std::string reason) { throw Refusal{std::move(reason)}; }

// Names the field being read, for the reason of a refusal; built only then.
struct Field {
  // Not copied: the fields here are named by string literals, so a Field costs no allocation
  // unless it has to be put into words.
  const char* name;
  std::int64_t slide = -1;
  std::string Text() const { return slide < 0 ? std::string(name) : "slide " + std::to_string(slide) + " " + name; }
};

// Reads the block front to back through a fixed buffer. Byte arrays are
// passed over: the show keeps where their bytes lie, never the bytes.
constexpr std::size_t kDirectRead = 4096;

// Rule kept between calls: the bytes in buffer_ from bufferStart_ to bufferEnd_ are those of the
// file from position_ onwards. Whatever moves position_ must move bufferStart_ alike or empty the
// buffer. position_ counts from the start of the file and does not pass end_.
class BlockCursor {
 public:
  BlockCursor(ReadableFile& file, std::uint64_t position, std::uint64_t end)
      : file_(file), position_(position), end_(end) {}

  std::uint64_t Position() const { return position_; }
  std::uint64_t Remaining() const { return end_ - position_; }

  void Read(void* destination, std::size_t n, const Field& what) {
    // Checked before anything moves, and against the block's end rather than the buffer's.
    if (n > Remaining()) {
      Refuse(what.Text() + ": " + std::to_string(n) + " bytes at offset " + std::to_string(position_) +
             " reach past the end of the file (" + std::to_string(Remaining()) + " left)");
    }
    if (n == 0) return;
    auto* out = static_cast<std::uint8_t*>(destination);
    const std::size_t fromBuffer = std::min(n, bufferEnd_ - bufferStart_);
    std::memcpy(out, buffer_.data() + bufferStart_, fromBuffer);
    bufferStart_ += fromBuffer;
    out += fromBuffer;
    std::size_t left = n - fromBuffer;
    // Where the first byte not in the buffer lies; taken before position_ moves past the whole
    // read.
    std::uint64_t fileOffset = position_ + fromBuffer;
    position_ += n;
    if (left == 0) return;
    // By now the buffer is used up, so a large read can go straight to the destination and leave
    // it empty.
    if (left >= kDirectRead) {
      if (!file_.ReadAt(fileOffset, out, left)) Refuse(what.Text() + ": read error");
      return;
    }
    // A page at a time: after a picture's bytes are passed over, only the
    // next record's small fields are wanted.
    const std::size_t fill = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), end_ - fileOffset));
    if (!file_.ReadAt(fileOffset, buffer_.data(), fill)) Refuse(what.Text() + ": read error");
    // left is below the buffer's size and within the block, so fill covers it; the rest of the
    // page serves the next reads.
    std::memcpy(out, buffer_.data(), left);
    bufferStart_ = left;
    bufferEnd_ = fill;
  }

  // Passes over n bytes already checked to lie within the block.
  void Skip(std::uint64_t n) {
    const std::uint64_t buffered = bufferEnd_ - bufferStart_;
    // With 100 bytes buffered, skipping 40 keeps the other 60; skipping 5000 drops the buffer, and
    // the next Read fetches from the new position.
    if (n <= buffered) {
      bufferStart_ += static_cast<std::size_t>(n);
    } else {
      bufferStart_ = bufferEnd_ = 0;
    }
    position_ += n;
  }

  std::int32_t Int32(const Field& what) {
    std::uint8_t b[4];
    Read(b, 4, what);
    // Lowest byte first, put together by hand so that the result does not depend on the machine's
    // byte order.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                     (static_cast<std::uint32_t>(b[2]) << 16) |
                                     (static_cast<std::uint32_t>(b[3]) << 24));
  }

  std::uint16_t UInt16(const Field& what) {
    std::uint8_t b[2];
    Read(b, 2, what);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  }

  std::string Text(const Field& what) {
    const std::uint16_t n = UInt16(what);
    // Refused before the string is allocated, with a reason that speaks of the text as a whole.
    if (n > Remaining()) Refuse(what.Text() + ": text of " + std::to_string(n) + " bytes reaches past the end of the file");
    std::string text(n, '\0');
    Read(text.data(), n, what);
    return text;
  }

  // An array header; returns the element count, checked to be non-negative
  // and, with elementSize bytes at least per element, to fit what is left.
  std::uint32_t ArrayHeader(const Field& what, std::uint64_t elementSize) {
    // The head takes 10 bytes: dimensions (2), element count (4), lower bound (4).
    const std::uint16_t dimensions = UInt16(what);
    if (dimensions != 1) Refuse(what.Text() + ": array has " + std::to_string(dimensions) + " dimensions, not 1");
    const std::int32_t count = Int32(what);
    const std::int32_t lowerBound = Int32(what);
    if (count < 0) Refuse(what.Text() + ": negative element count " + std::to_string(count));
    if (lowerBound != 0) Refuse(what.Text() + ": array lower bound " + std::to_string(lowerBound) + ", not 0");
    // A count below 2^31 times a small element size fits in 64 bits. With 28 bytes a record, 10
    // slides need 280 bytes left, so an absurd count is refused before any record is read.
    if (static_cast<std::uint64_t>(count) * elementSize > Remaining()) {
      Refuse(what.Text() + ": " + std::to_string(count) + " elements promised, only " +
             std::to_string(Remaining()) + " bytes left");
    }
    return static_cast<std::uint32_t>(count);
  }

  // A byte array is not read: what is kept is where its bytes lie.
  StoredBytes Bytes(const Field& what) {
    const std::uint32_t count = ArrayHeader(what, 1);
    // Taken after the array header and before Skip, when position_ is the file offset of the first
    // data byte.
    const StoredBytes bytes = StoredBytes::InFile(position_, count);
    Skip(count);
    return bytes;
  }

 private:
  ReadableFile& file_;
  std::uint64_t position_;
  std::uint64_t end_;
  std::array<std::uint8_t, kDirectRead> buffer_;
  std::size_t bufferStart_ = 0;
  std::size_t bufferEnd_ = 0;
};

// The smallest slide record: empty name, four numbers, an empty byte array.
constexpr std::uint64_t kMinimumSlideRecord = 2 + 16 + 10;

// Throws Refusal at the first thing that does not fit, so a show is returned only when all its
// records were read.
ShowData ReadBlock(ReadableFile& file) {
  const std::uint64_t fileLength = file.Size();
  if (fileLength < 4) Refuse("file is shorter than 4 bytes (" + std::to_string(fileLength) + ")");
  std::uint8_t trailer[4];
  if (!file.ReadAt(fileLength - 4, trailer, 4)) Refuse("cannot read the block length");
  const auto blockLength = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(trailer[0]) | (static_cast<std::uint32_t>(trailer[1]) << 8) |
      (static_cast<std::uint32_t>(trailer[2]) << 16) | (static_cast<std::uint32_t>(trailer[3]) << 24));
  // The length is stored signed, so this also turns away negative values before the cast to
  // unsigned below.
  if (blockLength < 1) Refuse("block length " + std::to_string(blockLength) + " is below 1");
  if (static_cast<std::uint64_t>(blockLength) > fileLength) {
    Refuse("block length " + std::to_string(blockLength) + " exceeds the file length " + std::to_string(fileLength));
  }

  // In a file of 10000 bytes a block length of 1500 starts the cursor at 8500; the length itself
  // lies at 9996, inside the block.
  auto cursor = std::make_unique<BlockCursor>(file, fileLength - static_cast<std::uint64_t>(blockLength), fileLength);
  ShowData show;
  show.PictureWidth = cursor->Int32({"PictureWidth"});
  show.PictureHeight = cursor->Int32({"PictureHeight"});
  show.BackColor = cursor->Int32({"BackColor"});
  show.SlideCount = cursor->Int32({"SlideCount"});
  show.BgmFileName = cursor->Text({"BgmFileName"});
  show.BgmFileData = cursor->Bytes({"BgmFileData"});
  // This count decides how many records are read. SlideCount is kept as stored and not compared
  // with it; ShowData::Slide applies both limits.
  const std::uint32_t records = cursor->ArrayHeader({"slide array"}, kMinimumSlideRecord);
  // Kept as they are read: a record in memory is larger than the smallest
  // one in the file, so records made for the count alone could take a few
  // times the file's size before junk in it is found. (Grown by doubling, up
  // to the count.)
  for (std::uint32_t i = 0; i < records; ++i) {
    if (show.Slides.size() == show.Slides.capacity()) {
      // For 40 records the room asked for is 16, 32 and then 40.
      show.Slides.reserve(std::min<std::size_t>(records, std::max<std::size_t>(16, show.Slides.capacity() * 2)));
    }
    // The reference holds for this pass only: the next reserve may move the records.
    SlideInfo& slide = show.Slides.emplace_back();
    const std::int64_t n = i;
    slide.FileName = cursor->Text({"FileName", n});
    slide.ShowTime = cursor->Int32({"ShowTime", n});
    slide.OffsetX = cursor->Int32({"OffsetX", n});
    slide.OffsetY = cursor->Int32({"OffsetY", n});
    slide.EffectNo = cursor->Int32({"EffectNo", n});
    slide.FileData = cursor->Bytes({"FileData", n});
  }
  return show;
}

}  // namespace

// Refusals and lack of memory come back as a reason beside an empty show. Other exceptions pass
// through.
ShowReadResult ReadShowData(ReadableFile& file) {
  ShowReadResult result;
  try {
    result.Show = ReadBlock(file);
  } catch (const Refusal& refusal) {
    result.Show = ShowData{};
    result.Reason = refusal.reason;
  } catch (const std::bad_alloc&) {
    result.Show = ShowData{};
    result.Reason = "out of memory";
  }
  return result;
}

// Held bytes are copied and the file is not touched. For a place, the file must be the one the
// show was read from, since the offset means nothing in another. Failures are thrown here, not
// returned as a reason.
std::vector<std::uint8_t> ReadStoredBytes(ReadableFile& file, const StoredBytes& bytes) {
  if (!bytes.InProgramFile()) return bytes.Held();
  // Length first, so that the subtraction cannot wrap: in a file of 1000 bytes, 300 bytes may
  // start at 700 at the latest.
  if (bytes.Length() > file.Size() || bytes.Offset() > file.Size() - bytes.Length()) {
    throw std::runtime_error("stored bytes reach past the end of the file");
  }
  std::vector<std::uint8_t> held(static_cast<std::size_t>(bytes.Length()));
  if (!held.empty() && !file.ReadAt(bytes.Offset(), held.data(), held.size())) throw std::runtime_error("cannot read stored bytes");
  return held;
}

// Brings all music and pictures into memory at once, which the writing functions need: PutBytes
// refuses places.
ShowData WithHeldBytes(ReadableFile& file, ShowData show) {
  show.BgmFileData = ReadStoredBytes(file, show.BgmFileData);
  for (SlideInfo& slide : show.Slides) slide.FileData = ReadStoredBytes(file, slide.FileData);
  return show;
}

// The file is closed again on return. The show's places stay valid as numbers, but fetching their
// bytes takes a newly opened file.
ShowReadResult ReadShowDataFile(Platform& platform, const std::string& path) {
  std::unique_ptr<ReadableFile> file = platform.OpenForReading(path);
  if (!file) return ShowReadResult{ShowData{}, "cannot open " + path};
  return ReadShowData(*file);
}

namespace {

// Counts and the block length are stored as signed 32-bit numbers and the reader refuses negative
// ones, so this is the most the format can express.
constexpr std::uint64_t kMaxInt32 = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());

// Gives the stored size and refuses what the 16-bit length cannot hold. PutText casts without
// checking, so this has to run before it.
std::uint64_t TextLength(const std::string& text, const char* what) {
  if (text.size() > std::numeric_limits<std::uint16_t>::max()) {
    throw std::length_error(std::string(what) + " is longer than 65535 bytes");
  }
  return 2 + text.size();
}

std::uint64_t BytesLength(const StoredBytes& bytes, const char* what) {
  if (bytes.Length() > kMaxInt32) throw std::length_error(std::string(what) + " is larger than 2 GiB");
  // 10 is the array header that PutArrayHeader writes.
  return 10 + bytes.Length();
}

void PutInt32(std::ostream& out, std::int32_t value) {
  // Shifted as unsigned, so negative numbers keep their bit pattern: -1 becomes four bytes of
  // 0xFF.
  const auto v = static_cast<std::uint32_t>(value);
  const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
  out.write(b, 4);
}

void PutUInt16(std::ostream& out, std::uint16_t value) {
  const char b[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  out.write(b, 2);
}

void PutText(std::ostream& out, const std::string& text) {
  PutUInt16(out, static_cast<std::uint16_t>(text.size()));
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The counterpart of BlockCursor::ArrayHeader: one dimension, the count, lower bound 0. Any other
// dimension or bound would be refused on reading.
void PutArrayHeader(std::ostream& out, std::size_t count) {
  PutUInt16(out, 1);
  PutInt32(out, static_cast<std::int32_t>(count));
  PutInt32(out, 0);
}

void PutBytes(std::ostream& out, const StoredBytes& bytes) {
  // A place refers to the file the show came from and would be wrong in the new one; WithHeldBytes
  // turns places into held bytes first.
  if (bytes.InProgramFile()) throw std::invalid_argument("the writer takes held bytes, not a place in a file");
  const std::vector<std::uint8_t>& held = bytes.Held();
  PutArrayHeader(out, held.size());
  out.write(reinterpret_cast<const char*>(held.data()), static_cast<std::streamsize>(held.size()));
}

}  // namespace

std::uint64_t ShowBlockHeadLength(const ShowData& show) {
  // Four numbers, the music's name and data, and the slide array's header: 16 + 2 + 10 + 10 = 38
  // bytes for a show without music.
  return 16 + TextLength(show.BgmFileName, "music file name") + BytesLength(show.BgmFileData, "music data") + 10;
}

std::uint64_t SlideRecordLength(const SlideInfo& slide) {
  // A 5 byte name and a 1000 byte picture make 7 + 16 + 1010 = 1033 bytes.
  return TextLength(slide.FileName, "slide file name") + 16 + BytesLength(slide.FileData, "slide picture");
}

std::uint64_t ShowBlockLength(const ShowData& show) {
  // The 4 bytes of the trailer count as part of the block, as ReadBlock expects.
  std::uint64_t length = ShowBlockHeadLength(show) + 4;
  if (show.Slides.size() > kMaxInt32) throw std::length_error("too many slides");
  for (const SlideInfo& slide : show.Slides) length += SlideRecordLength(slide);
  // Tested on the 64-bit sum: slides that each pass their own limit can still be too much
  // together.
  if (length > kMaxInt32) throw std::length_error("show data block is larger than 2 GiB");
  return length;
}

namespace {

// Turns the stream's failures into exceptions for the scope of one write.
class ThrowingStream {
 public:
  explicit ThrowingStream(std::ostream& out) : out_(out), oldMask_(out.exceptions()) {
    // Setting the mask throws at once if the stream has already failed, so nothing is written to
    // it.
    out.exceptions(std::ios::badbit | std::ios::failbit);
  }
  ~ThrowingStream() {
    try {
      // Putting the old mask back checks the stream's state again and can throw. That is
      // swallowed, since an exception leaving a destructor would end the program, and the write's
      // own exception may already be on its way.
      out_.exceptions(oldMask_);
    } catch (const std::ios_base::failure&) {
    }
  }
  ThrowingStream(const ThrowingStream&) = delete;
  ThrowingStream& operator=(const ThrowingStream&) = delete;

 private:
  std::ostream& out_;
  std::ios::iostate oldMask_;
};

}  // namespace

// records is passed in rather than taken from show.Slides, so a caller can write slides one at a
// time. It must equal the number of WriteSlideRecord calls that follow, or the reader will take
// other bytes for slides.
void WriteShowBlockHead(std::ostream& out, const ShowData& show, std::int32_t records) {
  // Called only for its checks: a name or music too long throws before the first byte goes out.
  ShowBlockHeadLength(show);
  const ThrowingStream throwing(out);
  PutInt32(out, show.PictureWidth);
  PutInt32(out, show.PictureHeight);
  PutInt32(out, show.BackColor);
  PutInt32(out, show.SlideCount);
  PutText(out, show.BgmFileName);
  PutBytes(out, show.BgmFileData);
  PutArrayHeader(out, static_cast<std::size_t>(records));
}

void WriteSlideRecord(std::ostream& out, const SlideInfo& slide) {
  // Again for the checks alone, ahead of the casts in PutText and PutArrayHeader.
  SlideRecordLength(slide);
  const ThrowingStream throwing(out);
  PutText(out, slide.FileName);
  PutInt32(out, slide.ShowTime);
  PutInt32(out, slide.OffsetX);
  PutInt32(out, slide.OffsetY);
  PutInt32(out, slide.EffectNo);
  PutBytes(out, slide.FileData);
}

// length is that of the whole block, these four bytes included. They must end up as the last bytes
// of the file, because the reader looks for them there.
void WriteShowBlockTrailer(std::ostream& out, std::uint64_t length) {
  if (length > kMaxInt32) throw std::length_error("show data block is larger than 2 GiB");
  const ThrowingStream throwing(out);
  PutInt32(out, static_cast<std::int32_t>(length));
}

void WriteShowBlock(std::ostream& out, const ShowData& show) {
  // Worked out before anything is written, so a show over the limits leaves the stream untouched;
  // it also makes sure that the slide count fits the cast below.
  const std::uint64_t length = ShowBlockLength(show);
  WriteShowBlockHead(out, show, static_cast<std::int32_t>(show.Slides.size()));
  for (const SlideInfo& slide : show.Slides) WriteSlideRecord(out, slide);
  WriteShowBlockTrailer(out, length);
}

}  // namespace slidesaver
