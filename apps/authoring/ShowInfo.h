// What `slidesaver-tool info` prints about a show's block.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "player/ShowData.h"

namespace slidesaver::authoring {

// The block as JSON for scripts: the header, the music's size and SHA-256,
// and every stored slide record (also those beyond SlideCount). Each byte of
// a name becomes the character of that code (U+0000 to U+00FF).
nlohmann::ordered_json ShowInfoJson(const ShowData& show);

// The same as a table for people, with marks for repeated names and placeholders.
std::string ShowInfoTable(const ShowData& show);

// Bytes as the characters of their codes, in UTF-8 ("\xE9" -> "é"); and back.
std::string BytesToUtf8(const std::string& bytes);
std::string Utf8ToBytes(const std::string& text);

}  // namespace slidesaver::authoring
