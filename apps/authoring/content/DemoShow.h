// The demo show: pictures and a tune made by code, one slide per transition.
#pragma once

#include <filesystem>

namespace slidesaver::authoring {

// Writes the demo's pictures (PNG, JPEG, BMP and GIF, of several sizes), its
// tune (tune.mid) and its manifest.json into dir, and returns the manifest's path.
std::filesystem::path WriteDemoSources(const std::filesystem::path& dir);

// Packs the demo show through the manifest path, as `pack` does.
void MakeDemoShow(const std::filesystem::path& player, const std::filesystem::path& out);

}  // namespace slidesaver::authoring
