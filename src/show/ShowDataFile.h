// Reading and writing the show data block that sits at the end of a program file.
//
// Layout (little-endian; int32 is signed):
//   int32 PictureWidth, PictureHeight, BackColor, SlideCount
//   text BgmFileName            u16 byte count, bytes
//   byte array BgmFileData      u16 dimensions (1), int32 count, int32 lower bound (0), bytes
//   slide array header          u16 dimensions (1), int32 count k, int32 lower bound (0)
//   k slide records             text FileName, int32 ShowTime, OffsetX, OffsetY, EffectNo,
//                               byte array FileData
//   int32 BlockLength           the block's length, these four bytes included
// The block is found from the file's end; the bytes before it are never read.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "show/ShowData.h"

namespace slidesaver {

struct ShowReadResult {
  ShowData Show;       // empty unless the whole block could be read
  std::string Reason;  // empty on success, otherwise why the block was refused
  bool Ok() const { return Reason.empty(); }
};

// Reads the block from the end of an open file, in one front-to-back pass over
// the trailer and the block. Every count is checked against the bytes left
// before anything is allocated. The media files' bytes are not read: the show
// keeps where they lie in the file (StoredBytes::InFile).
ShowReadResult ReadShowData(ReadableFile& file);

// Opens path through the platform and reads it; a file that cannot be opened
// is a refusal like any other.
ShowReadResult ReadShowDataFile(Platform& platform, const std::string& path);

// The bytes themselves, read from the file the show was read from when only
// their place is kept. Throws std::runtime_error when they cannot be read.
std::vector<std::uint8_t> ReadStoredBytes(ReadableFile& file, const StoredBytes& bytes);
// The show with every media file's bytes held in memory (for writing it again
// and for comparing shows).
ShowData WithHeldBytes(ReadableFile& file, ShowData show);

// The number of bytes WriteShowBlock writes, BlockLength included.
// Throws std::length_error when a field does not fit the format.
std::uint64_t ShowBlockLength(const ShowData& show);

// Writes the block (ending with its BlockLength) as stored: SlideCount as
// given, every slide record in Slides. Throws std::length_error as above and
// std::ios_base::failure when the stream fails; the bytes must be held
// (std::invalid_argument otherwise).
void WriteShowBlock(std::ostream& out, const ShowData& show);

// The block in parts, for a writer that has the slides one at a time: the
// head (the four numbers, SlideCount as given, the music and the slide
// array header promising `records` records), each record, and the trailer
// holding the whole block's length. The lengths are what each part writes.
// Throws as WriteShowBlock.
std::uint64_t ShowBlockHeadLength(const ShowData& show);
std::uint64_t SlideRecordLength(const SlideInfo& slide);
void WriteShowBlockHead(std::ostream& out, const ShowData& show, std::int32_t records);
void WriteSlideRecord(std::ostream& out, const SlideInfo& slide);
void WriteShowBlockTrailer(std::ostream& out, std::uint64_t length);
// Where the head's SlideCount and its slide array's element count lie, from
// the block's first byte: a writer that learns the count only at the end
// writes them again there.
constexpr std::uint64_t kSlideCountOffset = 12;
inline std::uint64_t SlideArrayCountOffset(const ShowData& show) {
  return 16 + 2 + show.BgmFileName.size() + 10 + show.BgmFileData.Length() + 2;
}

}  // namespace slidesaver
