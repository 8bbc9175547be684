// Telling which player build a program file is, before a show is packed onto it.
#pragma once

#include <filesystem>

namespace slidesaver::authoring {

// The two player builds a show can be packed onto.
enum class PlayerBuild { Linux, Windows };
const char* PlayerBuildName(PlayerBuild build);  // "Linux", "Windows"

// Which player build the file is: an ELF program or a PE executable that
// carries the player's mark (apps/slidesaver/PlayerMark.h). Any other file,
// another program included, throws AuthoringError saying what it is.
PlayerBuild IdentifyPlayer(const std::filesystem::path& player);

}  // namespace slidesaver::authoring
