// What `slidesaver-tool info` prints about a show's block.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "platform/Platform.h"
#include "show/ShowData.h"

namespace slidesaver::authoring {

// The block as JSON for scripts: the header, the music's size and SHA-256,
// and every stored slide record (also those beyond SlideCount). Each byte of
// a name becomes the character of that code (U+0000 to U+00FF). Bytes that
// lie in the show file are read from file a chunk at a time as they are
// hashed, so a show of any size is described in little memory. Throws
// std::runtime_error when they cannot be read.
nlohmann::ordered_json ShowInfoJson(const ShowData& show, ReadableFile& file);

// The same as a table for people, with marks for repeated names and placeholders.
std::string ShowInfoTable(const ShowData& show, ReadableFile& file);

// Bytes as the characters of their codes, in UTF-8 ("\xE9" -> "é"); and back.
std::string BytesToUtf8(const std::string& bytes);
std::string Utf8ToBytes(const std::string& text);

}  // namespace slidesaver::authoring
