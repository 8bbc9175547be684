// Show files on disk: a player program with the show data block appended.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "authoring/AuthoringError.h"
#include "show/ShowData.h"
#include "show/ShowDataFile.h"

namespace slidesaver::authoring {

// Copies the player byte for byte and appends the show's block. The file is
// written under a temporary name in the output's directory and renamed into
// place only when complete, so a failure leaves no partial file and an
// existing show untouched. The output gets the player's permission bits.
// Throws AuthoringError.
void WriteShowFile(const std::filesystem::path& player, const ShowData& show, const std::filesystem::path& out);

// The same a slide at a time, so that no more than one slide's bytes need be
// held: the player and the block's head (canvas, colour, music; the slides
// of head are not written) go out at once, each Add writes one record, and
// Commit writes the slide count and the trailer and puts the file in out's
// place. Until Commit succeeds, nothing is at out: a writer destroyed before
// (a failure, an exception) removes its file. Throws AuthoringError.
class ShowFileWriter {
 public:
  ShowFileWriter(const std::filesystem::path& player, const ShowData& head, const std::filesystem::path& out);
  ~ShowFileWriter();
  ShowFileWriter(const ShowFileWriter&) = delete;
  ShowFileWriter& operator=(const ShowFileWriter&) = delete;

  void Add(const SlideInfo& slide);
  // SlideCount and the slide array's count become the number of slides
  // added (head's SlideCount when keepSlideCount, as WriteShowFile stores it).
  void Commit(bool keepSlideCount = false);
  std::int64_t Slides() const { return slides_; }

 private:
  struct File;
  std::unique_ptr<File> file_;
  ShowData head_;
  std::int64_t slides_ = 0;
  std::uint64_t length_ = 0;  // of the block so far
};

// A show file opened for reading; null, with reason set, when it cannot be.
std::unique_ptr<ReadableFile> OpenShowFile(const std::filesystem::path& path, std::string& reason);

// Reads the block at the end of a show file, as the player does.
ShowReadResult ReadShowFile(const std::filesystem::path& path);

}  // namespace slidesaver::authoring
