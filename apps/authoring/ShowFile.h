// Show files on disk: a player program with the show data block appended.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "show/ShowData.h"
#include "show/ShowDataFile.h"

namespace slidesaver::authoring {

// Every failure of the authoring side: one line that says what is wrong.
class AuthoringError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A name from a show or a manifest as messages and tables show it: printable
// ASCII as is, every other byte (NUL, controls, non-ASCII, the backslash) as \xNN.
std::string PrintableName(const std::string& bytes);
// A UTF-8 text from a manifest or a command line as messages show it: its
// characters as they are, but for controls, the backslash and bytes that are
// not UTF-8, which become \xNN as in PrintableName.
std::string PrintableText(const std::string& utf8);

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

// Writes bytes to out with the given permission bits the same way: complete
// or not at all. Throws AuthoringError.
// Every byte of a file; nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path);

void ReplaceFile(const std::filesystem::path& out, std::string_view bytes, std::filesystem::perms perms);

// The two player builds a show can be packed onto.
enum class PlayerBuild { Linux, Windows };
const char* PlayerBuildName(PlayerBuild build);  // "Linux", "Windows"

// Which player build the file is: an ELF program or a PE executable that
// carries the player's mark (apps/slidesaver/PlayerMark.h). Any other file,
// another program included, throws AuthoringError saying what it is.
PlayerBuild IdentifyPlayer(const std::filesystem::path& player);

// Throws AuthoringError when out is the same file as one of the inputs (the
// same device and inode, through symbolic and hard links alike), before
// anything is written: packing would replace the user's own file.
void RefuseOutputOverInputs(const std::filesystem::path& out, const std::vector<std::filesystem::path>& inputs);

// A show file opened for reading; null, with reason set, when it cannot be.
std::unique_ptr<ReadableFile> OpenShowFile(const std::filesystem::path& path, std::string& reason);

// Reads the block at the end of a show file, as the player does.
ShowReadResult ReadShowFile(const std::filesystem::path& path);

}  // namespace slidesaver::authoring
