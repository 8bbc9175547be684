// Writing the show's media into the temporary directory and removing the
// pictures again after the show.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <unordered_set>

#include "platform/Platform.h"
#include "player/PictureFiles.h"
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

// The music file alone, as ExtractMedia writes it (nothing once a stop is
// pending).
void ExtractMusic(Platform& platform, const ShowData& show, const std::string& tempDir,
                  const std::string& programPath = {}, const std::string& musicDir = {});

// Writes the picture files as ExtractMedia does, one per distinct name in
// slide order, on a thread of its own while the show starts, so that the first
// slide need not wait for the last file. The show waits for each file before
// it opens it (Files()). Where no thread can be started every file is written
// before the constructor returns. Until the window is shown a stop request
// ends the writing before the next file, as ExtractMedia's; after that only
// Stop does, since a stop then ends the show the normal way, after a last
// cycle that draws its pictures.
class PictureWriter {
 public:
  PictureWriter(Platform& platform, const ShowData& show, std::string tempDir, std::string programPath);
  ~PictureWriter();
  PictureWriter(const PictureWriter&) = delete;
  PictureWriter& operator=(const PictureWriter&) = delete;

  // Returns once the file of the slide's picture is written, or its writing
  // failed; throws StopBeforeShow when a stop ended the writing before it.
  void AwaitSlide(std::size_t slide);
  // The window is shown: a stop no longer ends the writing (and writing that
  // one ended before goes on).
  void Shown();
  // The bytes the slide's file gets, read from where the show stores them.
  std::unique_ptr<ReadableFile> OpenStored(std::size_t slide);
  // The two hooks above, for the show; the writer outlives its use of them.
  PictureFiles Files();
  // Ends the writing after the file being written and waits for it; returns
  // how many slides it went through (SlideCount when it wrote them all).
  std::int64_t Stop();

 private:
  void Write();

  Platform& platform_;
  const ShowData& show_;
  const std::string tempDir_;
  const std::string programPath_;
  std::unique_ptr<ReadableFile> stored_;  // the program file, for OpenStored (the show's thread)
  std::mutex mutex_;
  std::condition_variable written_;
  std::unordered_set<std::string> names_;  // the names written or being written
  std::int64_t done_ = 0;  // the slides before this one are written, none from it on
  bool finished_ = false;
  bool shown_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

// What the files that ExtractMedia writes take on disk, with a block of the
// file system's bookkeeping for each.
std::uint64_t MediaBytes(const ShowData& show);

// Deletes the picture files of every slide (of the first `slides` only, when
// given); the music file stays.
void RemovePictures(Platform& platform, const ShowData& show, const std::string& tempDir,
                    std::int64_t slides = INT64_MAX);

}  // namespace slidesaver
