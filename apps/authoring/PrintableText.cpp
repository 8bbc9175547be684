/*
 * Turns arbitrary bytes into text fit for display. PrintableName judges each byte alone, while
 * PrintableText first tries to take a whole UTF-8 character at the current position and passes a
 * single byte to PrintableName when there is none.
 */
#include "authoring/PrintableText.h"

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace slidesaver::authoring {

std::string PrintableName(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      text += c;
    } else {
      // Room for the backslash, the x, two hex digits and the closing NUL.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    }
  }
  return text;
}

namespace {

// The length of the well-formed UTF-8 sequence of a printable character beyond
// ASCII at the start of text (no C1 control); 0 when there is none.
std::size_t PrintableSequenceAt(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || text.size() < length) return 0;
  // The mask keeps the lead byte's payload bits: 0x1F for length 2, 0x0F for 3, 0x07 for 4.
  std::uint32_t code = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  // Codes below the least for their length are overlong forms: E0 80 80 decodes to 0, under 0x800.
  // Surrogates and the controls 0x80 to 0x9F are refused as well.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code < 0xA0) return 0;
  return length;
}

}  // namespace

std::string PrintableText(const std::string& utf8) {
  std::string text;
  for (std::size_t i = 0; i < utf8.size();) {
    if (const std::size_t length = PrintableSequenceAt(std::string_view(utf8).substr(i))) {
      text.append(utf8, i, length);
      i += length;
    } else {
      text += PrintableName(utf8.substr(i, 1));
      ++i;
    }
  }
  return text;
}

}  // namespace slidesaver::authoring
