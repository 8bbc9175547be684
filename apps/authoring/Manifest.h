// Building a show from a JSON manifest:
//
//   {"canvas": {"width": 640, "height": 480},
//    "background": "#RRGGBB",                      optional, default "#000000"
//    "fit": "contain" | "cover" | "none",          optional: every slide's default
//    "music": "tune.mid" | {"file": "tune.mid", "name": "bgm.midi"},   optional
//    "slides": [{"picture": "a.jpg",
//                "name": "a.jpg",                  optional, default: the file's name
//                "time": 2000,                     milliseconds
//                "fit": "contain" | "cover" | "none",  optional, default the show's
//                "offset": [x, y] | "center",      optional, default "center"
//                "transition": 0-10 | "slide-from-left" ...}]}   optional, default "cut"
//
// A slide with a fit (its own or the show's) stores its picture prepared for
// the canvas as `pack PICTURES` does (PicturePreparation.h), and "center"
// centres the prepared picture; a slide without one stores the file as it is.
// Paths are relative to the manifest's directory. A picture file used by
// several slides is stored once; later slides repeat its name with the
// one-byte placeholder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ShowFile.h"
#include "show/ShowData.h"

namespace slidesaver::authoring {

// Throws AuthoringError with one line naming the manifest and the field.
// When inputs is given, every file read (the manifest, the music, each
// picture) is added to it, for RefuseOutputOverInputs.
ShowData BuildShowFromManifest(const std::filesystem::path& manifestPath,
                               std::vector<std::filesystem::path>* inputs = nullptr);
ShowData BuildShowFromManifest(const nlohmann::json& manifest, const std::filesystem::path& baseDir,
                               const std::string& label = "manifest",
                               std::vector<std::filesystem::path>* inputs = nullptr);

// "#RRGGBB" as a show colour value (red in the lowest byte): "#FF0000" -> 0x0000FF.
std::int32_t ParseColor(const std::string& text);

// The placeholder a repeated picture name carries instead of the bytes.
inline std::vector<std::uint8_t> PicturePlaceholder() { return {0}; }

}  // namespace slidesaver::authoring
