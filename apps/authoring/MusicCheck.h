// What pack checks in a show's music before storing it: the players play a
// standard MIDI file, and the Linux synthesizer leaves out some of what the
// format allows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace slidesaver::authoring {

// Throws AuthoringError (label: what) when the bytes are not a standard MIDI
// file: a "MThd" header of 6 bytes or more, format 0, 1 or 2, and the tracks
// it counts, each an "MTrk" chunk within the file whose events read, with data
// bytes below 0x80, up to an end-of-track event (as the Linux player reads them).
// Returns warnings for what plays wrong on Linux: SMPTE time division and
// F7 escape events.
std::vector<std::string> CheckMusic(const std::vector<std::uint8_t>& bytes, const std::string& label);

}  // namespace slidesaver::authoring
