// The size of the current display, through SDL2's video subsystem, for
// authoring a show that fills this machine's screen.
#pragma once

#include <optional>
#include <utility>

namespace slidesaver::sdl {

// Width and height of the first display in pixels; nothing when there is no display.
std::optional<std::pair<int, int>> CurrentScreenSize();

}  // namespace slidesaver::sdl
