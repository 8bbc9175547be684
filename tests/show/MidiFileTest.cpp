// The standard MIDI file reader that the Linux player and pack share: what it
// accepts, how long a tune lasts, where it says a file is broken, and the
// copy with every status byte written out that the Linux player plays.
#include "show/MidiFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "authoring/music/MidiTune.h"

namespace slidesaver {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The four length bytes go in by shifts, highest first, because MIDI files are big-endian whatever
// the host is. The length is taken from the body as given, so a test that wants a false length
// patches the bytes afterwards. The kind must have at least four characters, as exactly four are
// copied.
Bytes Chunk(const char* kind, const Bytes& body) {
  Bytes chunk(kind, kind + 4);
  const auto n = static_cast<std::uint32_t>(body.size());
  chunk.insert(chunk.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                             static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
  chunk.insert(chunk.end(), body.begin(), body.end());
  return chunk;
}

// Builds a 14-byte header chunk (8 of chunk header, 6 of fields), so the first chunk after it
// starts at byte 14. The track count is written as told and not counted from the chunks, which
// lets a test announce 2 tracks and supply 1. Format and track count fill only their low byte and
// must stay below 256, while the division uses both bytes.
Bytes Midi(unsigned format, unsigned tracks, unsigned division, const std::vector<Bytes>& chunks) {
  Bytes file = Chunk("MThd", {0, static_cast<std::uint8_t>(format), 0, static_cast<std::uint8_t>(tracks),
                              static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)});
  for (const Bytes& chunk : chunks) file.insert(file.end(), chunk.begin(), chunk.end());
  return file;
}

// Delta time 0, then the end-of-track meta event, whose length is 0.
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

// Adds the end event and wraps the result. Cases about a missing or damaged end, or bytes behind
// it, call Chunk with MTrk themselves instead.
Bytes Track(Bytes events) {
  events.insert(events.end(), kEnd.begin(), kEnd.end());
  return Chunk("MTrk", events);
}

// Two quarters of the default 120 beats per minute: note on, running status off.
const Bytes kNotes = {0x00, 0x90, 60, 100, 0x87, 0x40, 60, 0};  // off 960 ticks later

TEST(MidiFile, ReadsTunesAndTellsHowLongTheyLast) {
  Bytes longHeader = Midi(0, 1, 480, {Track(kNotes)});
  longHeader[7] = 8;  // a header chunk of 8 bytes: two more before the track
  longHeader.insert(longHeader.begin() + 14, {0x12, 0x34});
  // How the expected seconds come about: at 480 ticks a quarter, the 960 ticks of kNotes are two
  // quarters of 0.5 s, so 1.0. With the tempo track, the first 480 ticks take 0.25 s and the next
  // 480 take 1.0 s, although the notes are in the other track. In SMPTE, 0xE7 is -25 as a signed
  // byte and 0x28 is 40, so 1500 ticks at 25 * 40 a second last 1.5 s. The format 2 case expects
  // the longer track's 2.0 s, not the sum of 3.0 s.
  const struct {
    const char* what;
    Bytes file;
    double seconds;
  } cases[] = {
      {"default tempo", Midi(0, 1, 480, {Track(kNotes)}), 1.0},
      {"tempo track and a change half way",
       Midi(1, 2, 480,
            {Track({0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,        // 250000 us at tick 0
                    0x83, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}),  // 1000000 us at tick 480
             Track(kNotes)}),
       0.25 + 1.0},
      {"the longest track decides", Midi(1, 2, 480, {Track({0x8F, 0x00, 0xFF, 0x01, 0x00}), Track(kNotes)}),
       1920 / 480 * 0.5},
      {"sysex, text, a program change and other chunks are read past",
       Midi(0, 1, 480,
            {Chunk("XFIH", {1, 2, 3}),
             Track({0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7, 0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x00, 0xC0, 5, 0x00, 0x90,
                    60, 100, 0x87, 0x40, 0x80, 60, 0})}),
       1.0},
      {"running status goes on after a meta event",
       Midi(0, 1, 480, {Track({0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x01, 'x', 0x87, 0x40, 60, 0})}), 1.0},
      {"and after a system exclusive one",
       Midi(0, 1, 480, {Track({0x00, 0x90, 60, 100, 0x00, 0xF0, 0x01, 0xF7, 0x87, 0x40, 60, 0})}), 1.0},
      {"a one-byte event in running status",
       Midi(0, 1, 480, {Track({0x00, 0xC0, 5, 0x87, 0x40, 6, 0x00, 0xD0, 7, 0x83, 0x60, 8})}), 1.5},
      {"a header chunk longer than 6 bytes", longHeader, 1.0},
      {"what follows the end of a track is not read",
       Midi(0, 1, 480, {Chunk("MTrk", {0x00, 0x90, 60, 100, 0x87, 0x40, 60, 0, 0x00, 0xFF, 0x2F, 0x00, 0x99, 0x99})}),
       1.0},
      {"SMPTE: 25 frames of 40 ticks", Midi(0, 1, 0xE728, {Track({0x8B, 0x5C, 0xFF, 0x01, 0x00})}), 1.5},
      {"format 2: tracks of their own", Midi(2, 2, 480, {Track(kNotes), Track({0x8F, 0x00, 0xFF, 0x01, 0x00})}), 2.0},
  };
  for (const auto& c : cases) {
    const std::optional<double> seconds = MidiFileSeconds(c.file);
    // Must stop the test here, since the next line dereferences the optional.
    ASSERT_TRUE(seconds.has_value()) << c.what;
    EXPECT_NEAR(*seconds, c.seconds, 1e-9) << c.what;
  }
  // The writer's tunes, padded or not, last as long as composed.
  const authoring::Tune demo = authoring::DemoTune();
  for (std::size_t size : {std::size_t{0}, std::size_t{11203}}) {
    const std::vector<std::uint8_t> file = authoring::EncodeMidi(demo, size);
    // A file that is refused becomes -1, which no tune's length can match, so it fails as an
    // ordinary mismatch.
    EXPECT_NEAR(MidiFileSeconds(file).value_or(-1), authoring::TuneSeconds(demo), 1e-9);
  }
}

TEST(MidiFile, SaysWhatIsBrokenAndWhere) {
  // The base of the broken variants: 33 bytes, with an 11-byte track body. It has to read without
  // a problem first, or the variants would prove nothing about the one change each of them makes.
  const Bytes good = Midi(0, 1, 480, {Chunk("MTrk", {0x00, 0x90, 60, 100, 0x60, 60, 0, 0x00, 0xFF, 0x2F, 0x00})});
  ASSERT_FALSE(MidiFileSeconds(good) == std::nullopt);
  Bytes truncated = good;
  // The chunk header still says 11 bytes, so the fault is reported at the chunk's start, byte 14,
  // and not at the missing byte.
  truncated.pop_back();
  Bytes riff = good;
  std::memcpy(riff.data(), "RIFF", 4);
  Bytes shortHeader = good;
  // Bytes 4 to 7 hold the header chunk's length. This makes it 5, one short of the six bytes of
  // fields.
  shortHeader[7] = 5;
  Bytes hugeHeader = good;
  // The second lowest length byte, so the length becomes 256 + 6 = 262 in a file of 33 bytes.
  hugeHeader[6] = 1;
  Bytes bigChunk = good;
  bigChunk[14 + 6] = 1;  // the track claims 256 bytes more than the file has
  // The track's events begin at byte 22 (14 of header, 8 of chunk header).
  const struct {
    const char* what;
    Bytes file;
    // 0 stands for the file header, and tracks count from 1.
    std::uint32_t track;
    // Counted from the start of the file. A wrong status or data byte is reported at that byte, an
    // overlong or cut-off variable-length number at its first byte, and an event whose data runs
    // past its track at its delta time. With fewer tracks than announced it is the file's end: 14
    // of header, 8 of XFIH, 12 of track make 34.
    std::size_t offset;
    const char* says;  // the start of what the problem says
  } cases[] = {
      {"empty", {}, 0, 0, "not a standard MIDI file"},
      {"another format's header", riff, 0, 0, "not a standard MIDI file"},
      {"a header chunk of 5 bytes", shortHeader, 0, 4, "the header chunk's length"},
      {"a header chunk past the end", hugeHeader, 0, 4, "the header chunk's length"},
      {"format 3", Midi(3, 1, 480, {Track({})}), 0, 8, "format 3 is not 0, 1 or 2"},
      {"no tracks", Midi(0, 0, 480, {Track({})}), 0, 10, "the file has no tracks"},
      {"no time base", Midi(0, 1, 0, {Track({})}), 0, 12, "the time division is 0"},
      {"SMPTE with no ticks a frame", Midi(0, 1, 0xE700, {Track({})}), 0, 12, "the SMPTE time division has 0 ticks"},
      {"header only", Midi(0, 1, 480, {}), 1, 14, "the file ends before this track"},
      {"a chunk past the end", bigChunk, 1, 14, "the chunk reaches past the end"},
      {"fewer tracks than announced", Midi(1, 2, 480, {Chunk("XFIH", {}), Track({})}), 2, 34, "the file ends before this track"},
      {"a file cut short", truncated, 1, 14, "the chunk reaches past the end"},
      {"a track cut short inside the end-of-track event",
       Midi(0, 1, 480, {Chunk("MTrk", {0x00, 0x90, 60, 100, 0x60, 60, 0, 0x00, 0xFF, 0x2F})}), 1, 32, "the track ends inside an event"},
      {"no end of track", Midi(0, 1, 480, {Chunk("MTrk", {0x00, 0x90, 60, 100})}), 1, 26, "the track has no end-of-track event"},
      {"running status with no status", Midi(0, 1, 480, {Track({0x00, 60, 100})}), 1, 23, "a data byte where"},
      {"running status after a meta event with no channel status before it",
       Midi(0, 1, 480, {Track({0x00, 0xFF, 0x01, 0x00, 0x00, 60, 100})}), 1, 27, "a data byte where"},
      {"a data byte with its high bit", Midi(0, 1, 480, {Track({0x00, 0x90, 60, 0xE4})}), 1, 25, "a channel event's data byte"},
      {"a program change's data byte with its high bit", Midi(0, 1, 480, {Track({0x00, 0xC0, 0x85})}), 1, 24, "a channel event's data byte"},
      {"a real-time status", Midi(0, 1, 480, {Track({0x00, 0xF8})}), 1, 23, "status byte 0xF8"},
      {"a song-position status", Midi(0, 1, 480, {Track({0x00, 0xF2, 1, 2})}), 1, 23, "status byte 0xF2"},
      {"a meta event longer than its track", Midi(0, 1, 480, {Chunk("MTrk", {0x00, 0xFF, 0x01, 0x7F, 'x'})}), 1, 22, "the event reaches past"},
      {"a note longer than its track", Midi(0, 1, 480, {Chunk("MTrk", {0x00, 0x90, 60})}), 1, 22, "the event reaches past"},
      {"a five-byte delta time", Midi(0, 1, 480, {Chunk("MTrk", {0x81, 0x81, 0x81, 0x81, 0x00, 0xFF, 0x2F, 0x00})}), 1,
       22, "a variable-length number of more than four bytes"},
      {"a five-byte meta length",
       Midi(0, 1, 480, {Chunk("MTrk", {0x00, 0xFF, 0x01, 0x81, 0x81, 0x81, 0x81, 0x00, 0x00, 0xFF, 0x2F, 0x00})}), 1,
       25, "a variable-length number of more than four bytes"},
      {"a delta time cut short by the track's end", Midi(0, 1, 480, {Chunk("MTrk", {0x00, 0x90, 60, 100, 0x81})}), 1,
       26, "the track ends inside an event"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MidiHeader header;
    // An empty result means the file was read to its end without a problem, so here a value is
    // required before it is used.
    const std::optional<MidiProblem> problem = ReadMidiFile(c.file, header);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->track, c.track);
    EXPECT_EQ(problem->offset, c.offset);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix and leaves the rest of the wording free.
    EXPECT_EQ(problem->what.rfind(c.says, 0), 0u) << problem->what;
    // The duration and the copy must refuse the same files as the reader, with no partial result.
    EXPECT_FALSE(MidiFileSeconds(c.file).has_value());
    EXPECT_TRUE(MidiWithEveryStatus(c.file).empty());
  }
  MidiHeader header;
  // Both files also stand in the table above, where a missing problem would already have ended the
  // test, so the result can be dereferenced directly. Track 0 is described as the header.
  EXPECT_EQ(ReadMidiFile(Midi(0, 1, 480, {Track({0x00, 60, 100})}), header)->Describe().rfind("MIDI track 1, byte 23: ", 0),
            0u);
  EXPECT_EQ(ReadMidiFile(Midi(3, 1, 480, {Track({})}), header)->Describe().rfind("MIDI header, byte 8: ", 0), 0u);
}

TEST(MidiFile, HandsEveryEventOverWithItsPlaceAndStatus) {
  const Bytes file = Midi(1, 2, 96,
                          {Track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}),
                           Chunk("XFIH", {9}),
                           Track({0x10, 0x91, 60, 100, 0x20, 0xFF, 0x01, 0x01, 'x', 0x30, 62, 90})});
  MidiHeader header;
  std::vector<MidiEvent> events;
  // The callback gets the events in file order, track after track.
  ASSERT_EQ(ReadMidiFile(file, header, [&](const MidiEvent& e) { events.push_back(e); }), std::nullopt);
  EXPECT_EQ(header.format, 1u);
  EXPECT_EQ(header.trackCount, 2u);
  EXPECT_EQ(header.division, 96u);
  const struct {
    std::uint32_t track;
    // Where the event's delta time begins, not its status. Track 2's events start at 50: 14 + 19
    // for the first track's chunk + 9 for XFIH + 8 of chunk header.
    std::size_t offset;
    std::uint32_t delta;
    // The sum of the deltas within one track, starting again at 0 for the next: 0x10, then 0x30,
    // then 0x60 in track 2.
    std::uint64_t tick;
    std::uint8_t status, metaType;
    // False for the event at 59, which takes its 0x91 from the note before the text event.
    bool statusInFile;
    Bytes data;
  } expected[] = {
      {1, 22, 0, 0, 0xFF, 0x51, true, {0x07, 0xA1, 0x20}},
      {1, 29, 0, 0, 0xFF, 0x2F, true, {}},
      {2, 50, 0x10, 0x10, 0x91, 0, true, {60, 100}},
      {2, 54, 0x20, 0x30, 0xFF, 0x01, true, {'x'}},
      {2, 59, 0x30, 0x60, 0x91, 0, false, {62, 90}},
      {2, 62, 0, 0x60, 0xFF, 0x2F, true, {}},
  };
  // Ends the test on a different count, as the loop indexes the expected rows by the number of
  // events read.
  ASSERT_EQ(events.size(), std::size(expected));
  for (std::size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    const MidiEvent& e = events[i];
    EXPECT_EQ(e.track, expected[i].track);
    EXPECT_EQ(e.offset, expected[i].offset);
    EXPECT_EQ(e.delta, expected[i].delta);
    EXPECT_EQ(e.tick, expected[i].tick);
    EXPECT_EQ(e.status, expected[i].status);
    EXPECT_EQ(e.metaType, expected[i].metaType);
    EXPECT_EQ(e.statusInFile, expected[i].statusInFile);
    EXPECT_EQ(Bytes(e.data.begin(), e.data.end()), expected[i].data);
    EXPECT_EQ(e.EndOfTrack(), e.status == 0xFF && e.metaType == 0x2F);
  }
}

TEST(MidiFile, WritesEveryStatusOutAndKeepsTheRest) {
  // Running status after a note, after a meta event and after a system
  // exclusive one; delta times and a meta length at the edges of one, two,
  // three and four bytes; a chunk of another kind, a longer header and bytes
  // after the end of the track, all of which the copy leaves out.
  Bytes text(128, 't');
  // Each delta time carries seven bits a byte, with the high bit set on all but the last: 0x7F is
  // 127, and 0x81 0x00 is 1 * 128 + 0 = 128.
  Bytes events = {0x00, 0x90, 60, 100, 0x7F, 60, 0};  // 127
  events.insert(events.end(), {0x81, 0x00, 0xFF, 0x01, 0x81, 0x00});  // 128, a text of 128 bytes
  events.insert(events.end(), text.begin(), text.end());
  events.insert(events.end(), {0xFF, 0x7F, 62, 100});                 // 16383, running status after meta
  events.insert(events.end(), {0x81, 0x80, 0x00, 0xF0, 0x01, 0xF7});  // 16384, sysex
  events.insert(events.end(), {0xFF, 0xFF, 0x7F, 62, 0});             // 2097151, running status after sysex
  events.insert(events.end(), {0x81, 0x80, 0x80, 0x00, 0xC1, 5});     // 2097152, program change
  // Running status is now 0xC1, no longer 0x90, so a single data byte completes the event.
  events.insert(events.end(), {0xFF, 0xFF, 0xFF, 0x7F, 6});           // 268435455, running status
  events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00, 0x99});
  Bytes file = Midi(0, 1, 480, {Chunk("XFIH", {1}), Chunk("MTrk", events)});
  // Length and inserted byte belong together: a header of 7 bytes needs one more in front of the
  // first chunk, at byte 14.
  file[7] = 7;
  file.insert(file.begin() + 14, 0x55);

  // The expected track, written by hand: four status bytes more than the source (0x90 three times,
  // 0xC1 once) and the trailing 0x99 gone. The delta times stay byte for byte the same.
  Bytes written = {0x00, 0x90, 60, 100, 0x7F, 0x90, 60, 0};
  written.insert(written.end(), {0x81, 0x00, 0xFF, 0x01, 0x81, 0x00});
  written.insert(written.end(), text.begin(), text.end());
  written.insert(written.end(), {0xFF, 0x7F, 0x90, 62, 100});
  written.insert(written.end(), {0x81, 0x80, 0x00, 0xF0, 0x01, 0xF7});
  written.insert(written.end(), {0xFF, 0xFF, 0x7F, 0x90, 62, 0});
  written.insert(written.end(), {0x81, 0x80, 0x80, 0x00, 0xC1, 5});
  written.insert(written.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0xC1, 6});
  written.insert(written.end(), {0x00, 0xFF, 0x2F, 0x00});
  // Comparing with a freshly built file also checks that the header is back to 6 bytes and that
  // the track's length fits its new size.
  EXPECT_EQ(MidiWithEveryStatus(file), Midi(0, 1, 480, {Chunk("MTrk", written)}));
  EXPECT_EQ(MidiWithEveryStatus(Midi(0, 1, 480, {Chunk("MTrk", written)})), Midi(0, 1, 480, {Chunk("MTrk", written)}))
      << "a file with every status written out is copied as it is";

  // Several tracks, each with its own length and running status.
  const Bytes two = Midi(1, 2, 96, {Track({0x00, 0x90, 60, 100, 0x60, 60, 0}), Track({0x00, 0x91, 62, 100, 0x60, 62, 0})});
  // The second track's note-off must get 0x91, its own status, and not the 0x90 of the track
  // before.
  EXPECT_EQ(MidiWithEveryStatus(two), Midi(1, 2, 96, {Track({0x00, 0x90, 60, 100, 0x60, 0x90, 60, 0}),
                                                       Track({0x00, 0x91, 62, 100, 0x60, 0x91, 62, 0})}));
  // The two fallbacks differ on purpose: if both files were refused, equal values would let the
  // test pass.
  EXPECT_NEAR(MidiFileSeconds(MidiWithEveryStatus(file)).value_or(-1), MidiFileSeconds(file).value_or(-2), 1e-9);
}

}  // namespace
}  // namespace slidesaver
