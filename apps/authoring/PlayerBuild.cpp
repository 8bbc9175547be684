/*
 * Reads a whole program file into memory and decides from its bytes which player build it is. The
 * container format is settled first, ELF or PE, and that choice selects which platform's mark must
 * then be found anywhere in the bytes. An unreadable file, one of neither format and one without
 * the mark each throw an AuthoringError with its own message.
 */
#include "authoring/PlayerBuild.h"

#include <cstdint>
#include <fstream>
#include <string>

#include "authoring/AuthoringError.h"

namespace slidesaver::authoring {

namespace fs = std::filesystem;

const char* PlayerBuildName(PlayerBuild build) { return build == PlayerBuild::Linux ? "Linux" : "Windows"; }

namespace {

// The mark a player build carries, assembled here at run time so that this
// program's own data never holds it whole.
std::string PlayerMark(const char* platform) {
  std::string mark(1, '\x01');
  mark += "slidesaver-player:";
  mark += platform;
  mark += '\x01';
  return mark;
}

std::uint32_t Little32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  // The step through unsigned char keeps bytes from 0x80 up from being sign-extended into the
  // higher bits.
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

bool IsPortableExecutable(const std::string& bytes) {
  // With at least 0x40 bytes, the four-byte field at 0x3C lies wholly inside the file and the
  // size() - 4 below cannot wrap.
  if (bytes.size() < 0x40 || bytes.compare(0, 2, "MZ") != 0) return false;
  const std::uint32_t header = Little32(bytes, 0x3C);
  // The signature's length is given explicitly, since a plain literal would end at its first NUL.
  return header <= bytes.size() - 4 && bytes.compare(header, 4, std::string("PE\0\0", 4)) == 0;
}

}  // namespace

PlayerBuild IdentifyPlayer(const fs::path& player) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(player, error);
  std::ifstream in(player, std::ios::binary);
  if (error || !in) throw AuthoringError("cannot read player " + player.string());
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    throw AuthoringError("cannot read player " + player.string());
  }
  // compare clamps to the bytes there are, so an empty or very short file is merely unequal. The
  // literal is split because "\x7FE" would be read as one longer hex escape.
  const bool elf = bytes.compare(0, 4, "\x7F" "ELF") == 0;
  const bool pe = IsPortableExecutable(bytes);
  if (!elf && !pe) {
    throw AuthoringError("player " + player.string() + " is not a program (neither a Linux ELF file nor a Windows executable)");
  }
  const PlayerBuild build = elf ? PlayerBuild::Linux : PlayerBuild::Windows;
  if (bytes.find(PlayerMark(elf ? "linux" : "windows")) == std::string::npos) {
    throw AuthoringError("player " + player.string() + " is a " + (elf ? "Linux" : "Windows") +
                         " program but not a slidesaver player (give --player the slidesaver build)");
  }
  return build;
}

}  // namespace slidesaver::authoring
