// Writing the show's media into the temporary directory and removing the
// pictures again after the show.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/Platform.h"
#include "show/ShowData.h"

namespace slidesaver {

// Replaces whatever entry has that name in tempDir with a new file holding
// exactly bytes. Names that are not plain file names are never touched.
// False when nothing (or not all) could be written.
bool WriteMediaFile(Platform& platform, const std::string& tempDir, const std::string& name,
                    std::span<const std::uint8_t> bytes);

// The same for stored bytes: held ones as they are, those in the program file
// copied from programFile (open for reading; may be null when no bytes lie in
// a file) a chunk at a time.
bool WriteMediaFile(Platform& platform, const std::string& tempDir, const std::string& name, const StoredBytes& bytes,
                    ReadableFile* programFile);

// The music file first (into musicDir, tempDir when empty), then one file per
// distinct picture name in slide order. Bytes that lie in the program file
// are copied from programPath,
// opened once for the whole extraction. Every failure is skipped; the other
// files are still written. Ends early, before the next file, once the
// platform has a stop pending. Returns how many slides it went through:
// SlideCount unless it ended early.
std::int64_t ExtractMedia(Platform& platform, const ShowData& show, const std::string& tempDir,
                          const std::string& programPath = {}, const std::string& musicDir = {});

// What the files that ExtractMedia writes take on disk, with a block of the
// file system's bookkeeping for each.
std::uint64_t MediaBytes(const ShowData& show);

// Deletes the picture files of every slide (of the first `slides` only, when
// given); the music file stays.
void RemovePictures(Platform& platform, const ShowData& show, const std::string& tempDir,
                    std::int64_t slides = INT64_MAX);

}  // namespace slidesaver
