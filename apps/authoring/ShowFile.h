// Show files on disk: a player program with the show data block appended.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "player/ShowData.h"
#include "startup/ShowDataFile.h"

namespace slidesaver::authoring {

// Every failure of the authoring side: one line that says what is wrong.
class AuthoringError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Copies the player byte for byte and appends the show's block. The file is
// written under a temporary name in the output's directory and renamed into
// place only when complete, so a failure leaves no partial file and an
// existing show untouched. The output gets the player's permission bits.
// Throws AuthoringError.
void WriteShowFile(const std::filesystem::path& player, const ShowData& show, const std::filesystem::path& out);

// Writes bytes to out with the given permission bits the same way: complete
// or not at all. Throws AuthoringError.
void ReplaceFile(const std::filesystem::path& out, std::string_view bytes, std::filesystem::perms perms);

// Reads the block at the end of a show file, as the player does.
ShowReadResult ReadShowFile(const std::filesystem::path& path);

}  // namespace slidesaver::authoring
