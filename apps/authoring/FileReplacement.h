// Files the tool writes, complete or not at all, and never over one of its
// own inputs; and reading a whole file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "authoring/AuthoringError.h"

namespace slidesaver::authoring {

// Every byte of a file; nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path);

// Writes bytes to out with the given permission bits: under a temporary name
// in out's directory, renamed into place only when complete, so a failure
// leaves no partial file and an existing one untouched. Throws AuthoringError.
void ReplaceFile(const std::filesystem::path& out, std::string_view bytes, std::filesystem::perms perms);

// Throws AuthoringError when out is the same file as one of the inputs (the
// same device and inode, through symbolic and hard links alike), before
// anything is written: packing would replace the user's own file.
void RefuseOutputOverInputs(const std::filesystem::path& out, const std::vector<std::filesystem::path>& inputs);

// A new file beside out, under a fresh name (never through an existing
// entry), that becomes out only when it is complete: until Commit succeeds,
// leaving the scope removes it, so out is never half written.
class TemporaryBeside {
 public:
  explicit TemporaryBeside(const std::filesystem::path& out);
  ~TemporaryBeside();
  TemporaryBeside(const TemporaryBeside&) = delete;
  TemporaryBeside& operator=(const TemporaryBeside&) = delete;

  std::FILE* File() const { return file_.get(); }
  // The failure of writing out, with the system's reason.
  AuthoringError WriteFailure() const;
  // Closes the file, gives it the mode and puts it in out's place.
  void Commit(std::filesystem::perms perms);

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::filesystem::path out_;
  std::filesystem::path path_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  bool committed_ = false;
};

}  // namespace slidesaver::authoring
