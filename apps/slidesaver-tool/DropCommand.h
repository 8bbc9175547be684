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

struct DropShow {
  std::filesystem::path show;
  std::size_t pictures = 0;                      // slides made
  std::vector<std::filesystem::path> leftOut;    // pictures that could not be read
};

// Makes "<folder name>.scr" beside the first path (a folder's own name, or the
// name of the folder that holds the first picture; " (2)", " (3)"... added when
// that name is taken), with the pictures of the folders (their subfolders too)
// and the pictures given, in the order given, each folder's pictures together
// (folder by folder, each by name), prepared as pack prepares pictures and
// folders by default, on a canvas of the given size, onto the player (a
// player of this project, as pack checks). A picture that cannot be read is
// left out. Throws AuthoringError, also when none can be read.
DropShow MakeShowFromDrop(const std::vector<std::filesystem::path>& paths, std::int32_t canvasWidth,
                          std::int32_t canvasHeight, const std::filesystem::path& player);

// What a drop says of the pictures it left out: their count and the first few
// names ("2 pictures could not be read and were left out: a.webp, b.heic"),
// empty when none were.
std::string LeftOutText(const std::vector<std::filesystem::path>& leftOut);

}  // namespace slidesaver::tool
