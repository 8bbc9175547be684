// Names and texts from shows, manifests and command lines as messages and
// tables show them, so that no byte of theirs reaches a terminal raw.
#pragma once

#include <string>

namespace slidesaver::authoring {

// A name from a show or a manifest as messages and tables show it: printable
// ASCII as is, every other byte (NUL, controls, non-ASCII, the backslash) as \xNN.
std::string PrintableName(const std::string& bytes);
// A UTF-8 text from a manifest or a command line as messages show it: its
// characters as they are, but for controls, the backslash and bytes that are
// not UTF-8, which become \xNN as in PrintableName.
std::string PrintableText(const std::string& utf8);

}  // namespace slidesaver::authoring
