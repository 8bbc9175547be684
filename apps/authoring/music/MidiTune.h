// Tunes composed by code and written as standard MIDI files (format 0 or 1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace slidesaver::authoring {

struct Note {
  std::uint32_t start = 0;   // in ticks from the tune's beginning
  std::uint32_t length = 0;  // in ticks
  std::uint8_t channel = 0;  // 0-15 (9 is percussion)
  std::uint8_t key = 60;     // MIDI key, 60 = middle C
  std::uint8_t velocity = 96;
};

struct Tune {
  std::uint16_t ticksPerQuarter = 480;
  std::uint32_t microsPerQuarter = 500000;  // 120 beats per minute
  std::vector<std::pair<std::uint8_t, std::uint8_t>> programs;  // (channel, General MIDI program)
  std::vector<Note> notes;
};

// The tune as a standard MIDI file. With padToSize > 0 the file is made exactly
// that many bytes long with a text event; throws std::length_error when the
// tune alone is already longer.
std::vector<std::uint8_t> EncodeMidi(const Tune& tune, std::size_t padToSize = 0);

// How long the tune plays, from its start to the end of its last note.
double TuneSeconds(const Tune& tune);

// The demo show's short, pleasant tune.
Tune DemoTune();

}  // namespace slidesaver::authoring
