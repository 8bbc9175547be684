// The size of this machine's primary monitor, through RandR on X and SDL2's
// video subsystem elsewhere, for authoring a show that fills it.
#pragma once

#include <optional>
#include <utility>

namespace slidesaver::sdl {

// Width and height in pixels of the primary monitor (RandR's primary, else
// the first listed) on X, of SDL's first display elsewhere; nothing when
// there is no display.
std::optional<std::pair<int, int>> CurrentScreenSize();

}  // namespace slidesaver::sdl
