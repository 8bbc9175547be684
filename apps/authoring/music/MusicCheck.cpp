/*
 * Reads the tune once with ReadMidiFile and sorts what it finds: a reported problem ends the check
 * with an AuthoringError, while SMPTE timing and escape events only add warnings to the returned
 * list.
 */
#include "authoring/music/MusicCheck.h"

#include "authoring/AuthoringError.h"
#include "show/MidiFile.h"

namespace slidesaver::authoring {

std::vector<std::string> CheckMusic(const std::vector<std::uint8_t>& bytes, const std::string& label) {
  MidiHeader header;
  bool escapes = false;
  // The callback only remembers that an F7 status came by, so many escapes still give one warning.
  const std::optional<MidiProblem> problem =
      ReadMidiFile(bytes, header, [&](const MidiEvent& event) { escapes = escapes || event.status == 0xF7; });
  if (problem) {
    // "Not a MIDI file" needs no place.
    if (problem->track == 0 && problem->offset == 0) throw AuthoringError(label + ": " + problem->what);
    throw AuthoringError(label + ": " + problem->Describe());
  }
  std::vector<std::string> warnings;
  if (header.Smpte()) {
    warnings.push_back(label + ": SMPTE time division, which the Linux player cannot play: the tune is silent there");
  }
  if (escapes) warnings.push_back(label + ": F7 escape events, which the Linux player does not play");
  return warnings;
}

}  // namespace slidesaver::authoring
