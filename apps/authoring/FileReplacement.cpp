/*
 * Writes a file by filling a temporary one in the same directory and renaming it over the target
 * at the end. ReplaceFile drives the sequence: construct TemporaryBeside, write through File(),
 * then Commit. An exception on the way runs the destructor, which removes the temporary file
 * because committed_ is still false.
 */
#include "authoring/FileReplacement.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "authoring/AuthoringSystem.h"

namespace slidesaver::authoring {

namespace fs = std::filesystem;

namespace {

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
    // Cleared so that an EEXIST left by an earlier attempt cannot pass for the reason of this
    // failure. Only a taken name is worth another random suffix.
    errno = 0;
    if (std::FILE* file = CreateNewFile(candidate)) return {candidate, file};
    if (errno != EEXIST) {
      throw AuthoringError("cannot create a file in " + dir.string() + ": " + ErrnoText());
    }
  }
  throw AuthoringError("cannot create a temporary file in " + dir.string());
}

}  // namespace

TemporaryBeside::TemporaryBeside(const fs::path& out) : out_(out) {
  auto created = CreateTemporaryBeside(out);
  path_ = std::move(created.first);
  file_.reset(created.second);
}

TemporaryBeside::~TemporaryBeside() {
  // Closed before the removal; after Commit has released the handle this does nothing.
  file_.reset();
  if (!committed_) {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
}

AuthoringError TemporaryBeside::WriteFailure() const {
  return AuthoringError("cannot write " + out_.string() + ": " + ErrnoText());
}

void TemporaryBeside::Commit(fs::perms perms) {
  // fclose flushes what is still buffered, so a full disk may show only here. release() gives up
  // ownership first, which keeps the destructor from closing the handle twice.
  if (std::fclose(file_.release()) != 0) throw WriteFailure();
  std::error_code error;
  fs::permissions(path_, perms & fs::perms::mask, fs::perm_options::replace, error);
  if (error) throw AuthoringError("cannot set the mode of " + out_.string() + ": " + error.message());
  // Both paths share a directory, so the rename stays within one file system and replaces an
  // existing out in one step.
  fs::rename(path_, out_, error);
  if (error) throw AuthoringError("cannot write " + out_.string() + ": " + error.message());
  committed_ = true;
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

void RefuseOutputOverInputs(const fs::path& out, const std::vector<fs::path>& inputs) {
  for (const fs::path& input : inputs) {
    std::error_code error;
    // An error, such as out not existing yet, counts as a different file.
    if (fs::equivalent(out, input, error) && !error) {
      throw AuthoringError("--out " + out.string() + " is the same file as the input " + input.string() +
                           "; packing would overwrite it (nothing written)");
    }
  }
}

}  // namespace slidesaver::authoring
