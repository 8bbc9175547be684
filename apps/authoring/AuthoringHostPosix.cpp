/*
 * Gives the authoring side its Linux answers: exclusive file creation, the path of the running
 * executable, stored names and picture decoding.
 */
#include "AuthoringHost.h"

#include "platform/sdl/SdlPictureDecoder.h"

namespace slidesaver::authoring {

namespace fs = std::filesystem;

std::FILE* CreateNewFile(const fs::path& path) { return std::fopen(path.c_str(), "wbx"); }

fs::path ToolExecutable() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  // A link that cannot be read gives an empty path, not an exception.
  return error ? fs::path() : self;
}

std::optional<std::string> StoredNameBytes(std::string_view utf8) { return std::string(utf8); }
std::string StoredNameEncoding() { return "bytes"; }

PictureRef DecodeLikePlayer(const fs::path& file) { return sdl::DecodePictureFile(file.string()); }

}  // namespace slidesaver::authoring
