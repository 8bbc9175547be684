// The standard MIDI file reader that the players and the tool share: what a
// show's music must be, read the one way.
//
// A file is its "MThd" header chunk (6 bytes or more; format 0, 1 or 2; at
// least one track; a time division that is not 0) and the tracks the header
// counts, each an "MTrk" chunk lying within the file; chunks of other kinds
// between them are passed over. A track's events are read up to its
// end-of-track event, which it must have; whatever follows that event in the
// chunk is not read. Delta times and lengths take at most four bytes, channel
// events carry data bytes below 0x80, and the status bytes of the system's
// real-time and common messages (0xF1-0xF6, 0xF8-0xFE) do not occur.
//
// Running status: a channel event without its status byte takes the last
// channel status of its track. Meta and system exclusive events in between
// leave that status as it was: many real files go on in running status after
// a meta event, though the format's own text has them cancel it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace slidesaver {

struct MidiHeader {
  std::uint32_t format = 0;
  std::uint32_t trackCount = 0;
  std::uint32_t division = 0;  // ticks per quarter note, or SMPTE (top bit set)

  bool Smpte() const { return (division & 0x8000) != 0; }
};

// One event of a track, as the reader meets it.
struct MidiEvent {
  std::uint32_t track = 0;    // 1 for the first track
  std::size_t offset = 0;     // where the event begins in the file (its delta time)
  std::uint32_t delta = 0;    // ticks since the track's previous event
  std::uint64_t tick = 0;     // ticks since the track's start
  std::uint8_t status = 0;    // 0x80-0xEF a channel event, 0xF0 or 0xF7 system exclusive, 0xFF meta
  std::uint8_t metaType = 0;  // meta events only
  bool statusInFile = true;   // false: a channel event in running status
  // The data bytes of a channel event (one or two), the payload of a meta or
  // system exclusive event (after its length).
  std::span<const std::uint8_t> data;

  bool EndOfTrack() const { return status == 0xFF && metaType == 0x2F; }
};

// Why a file does not read, and where: the track (1 for the first; 0 for
// the header and what lies before the first track) and the byte offset in
// the file.
struct MidiProblem {
  std::string what;
  std::uint32_t track = 0;
  std::size_t offset = 0;

  // "MIDI track 4, byte 1234: " + what (or "MIDI header, byte 12: ...").
  std::string Describe() const;
};

// Reads the whole file, handing every event to onEvent (when given) in file
// order, track after track. Fills header once it has read; returns the first
// problem, nothing when the file reads to its last track's end.
std::optional<MidiProblem> ReadMidiFile(std::span<const std::uint8_t> file, MidiHeader& header,
                                        const std::function<void(const MidiEvent&)>& onEvent = {});

// How long the file plays, in seconds: from its start to its last event,
// through the tempo changes of all its tracks (or its SMPTE time base).
// Nothing when it does not read.
std::optional<double> MidiFileSeconds(std::span<const std::uint8_t> file);

// The same tune with every status byte written out: the header (6 bytes) and
// the tracks, each up to its end-of-track event, the events unchanged but
// for the status bytes that running status left out and the lengths that
// follow from them; chunks of other kinds are left out. Empty when the file
// does not read.
std::vector<std::uint8_t> MidiWithEveryStatus(std::span<const std::uint8_t> file);

}  // namespace slidesaver
