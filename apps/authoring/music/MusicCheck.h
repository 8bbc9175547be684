// What pack checks in a show's music before storing it: the players play a
// standard MIDI file, and the Linux synthesizer leaves out some of what the
// format allows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace slidesaver::authoring {

// Throws AuthoringError ("label: MIDI track N, byte B: what") when the bytes
// are not a standard MIDI file as the players read it (show/MidiFile.h).
// Returns warnings for what plays wrong on Linux: SMPTE time division (the
// tune is silent there) and F7 escape events.
std::vector<std::string> CheckMusic(const std::vector<std::uint8_t>& bytes, const std::string& label);

}  // namespace slidesaver::authoring
