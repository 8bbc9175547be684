// What the tool does when Explorer starts it with dropped folders or pictures
// and nothing else: a show of those pictures beside the first of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace slidesaver::tool {

// True when there is at least one argument and every one is an existing file
// or folder that is not also a command's name.
bool IsDrop(const std::vector<std::string>& args);

// Makes "<folder name>.scr" beside the first path (a folder's own name, or the
// name of the folder that holds the first picture; " (2)", " (3)"... added when
// that name is taken), with the pictures of the folders and the pictures
// given, prepared as pack prepares pictures and folders by default, on a
// canvas of the given size, onto the player (a player of this project, as
// pack checks). Returns the show's path. Throws AuthoringError.
std::filesystem::path MakeShowFromDrop(const std::vector<std::filesystem::path>& paths, std::int32_t canvasWidth,
                                       std::int32_t canvasHeight, const std::filesystem::path& player);

}  // namespace slidesaver::tool
