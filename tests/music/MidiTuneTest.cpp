// The MIDI writer: chunk structure, variable-length quantities, exact padding.
#include "MidiTune.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "show/MidiFile.h"

namespace slidesaver::authoring {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct ParsedEvent {
  std::uint64_t time = 0;
  std::uint8_t status = 0;  // 0xFF for meta events
  std::uint8_t metaType = 0;
  Bytes data;
  bool operator<(const ParsedEvent& o) const {
    return std::tie(time, status, metaType, data) < std::tie(o.time, o.status, o.metaType, o.data);
  }
  bool operator==(const ParsedEvent& o) const = default;
};

struct ParsedFile {
  std::uint16_t format = 0, tracks = 0, division = 0;
  std::vector<ParsedEvent> events;
};

// The file as the players read it (the show format's MIDI reader), and what
// the writer promises beyond that: one format 0 track filling the rest of
// the file, delta times in their shortest form, nothing after the end of
// track. Fails the test on anything that does not add up.
ParsedFile Parse(const Bytes& file) {
  ParsedFile parsed;
  EXPECT_GE(file.size(), 22u);
  MidiHeader header;
  bool ended = false;
  const std::optional<MidiProblem> problem = ReadMidiFile(file, header, [&](const MidiEvent& e) {
    EXPECT_NE(file.at(e.offset), 0x80) << "delta time not in its shortest form at byte " << e.offset;
    parsed.events.push_back({e.tick, e.status, e.metaType, Bytes(e.data.begin(), e.data.end())});
    if (e.EndOfTrack()) {
      ended = true;
      // A delta time of 0 and FF 2F 00 close the file.
      EXPECT_EQ(e.offset + 4, file.size()) << "bytes after the end of track";
    }
  });
  EXPECT_FALSE(problem) << problem->Describe();
  EXPECT_TRUE(ended) << "no end of track";
  parsed.format = static_cast<std::uint16_t>(header.format);
  parsed.tracks = static_cast<std::uint16_t>(header.trackCount);
  parsed.division = static_cast<std::uint16_t>(header.division);
  if (file.size() >= 22) {
    const auto be32 = [&](std::size_t at) {
      return (std::uint32_t{file[at]} << 24) | (std::uint32_t{file[at + 1]} << 16) | (std::uint32_t{file[at + 2]} << 8) |
             file[at + 3];
    };
    EXPECT_EQ(be32(4), 6u) << "header length";
    EXPECT_EQ(be32(18), file.size() - 22) << "track length must cover the rest of the file";
  }
  return parsed;
}

// The musical content: every non-text event.
std::multiset<ParsedEvent> Music(const ParsedFile& parsed) {
  std::multiset<ParsedEvent> music;
  for (const ParsedEvent& e : parsed.events) {
    if (!(e.status == 0xFF && e.metaType == 0x01)) music.insert(e);
  }
  return music;
}

Tune TwoVoices() {
  Tune tune;
  tune.ticksPerQuarter = 96;
  tune.microsPerQuarter = 600000;
  tune.programs = {{0, 73}, {1, 32}};
  tune.notes = {{96, 96, 0, 64, 90}, {0, 96, 0, 60, 100}, {0, 192, 1, 36, 80}, {0, 192, 1, 43, 80},
                {96, 48, 0, 67, 70}};
  return tune;
}

TEST(MidiTuneTest, WritesHeaderTempoProgramsAndNotesInTimeOrder) {
  const Tune tune = TwoVoices();
  const ParsedFile parsed = Parse(EncodeMidi(tune));
  EXPECT_EQ(parsed.format, 0);
  EXPECT_EQ(parsed.tracks, 1);
  EXPECT_EQ(parsed.division, 96);

  const auto& ev = parsed.events;
  ASSERT_EQ(ev.size(), 1u + 2u + 10u + 1u);
  EXPECT_EQ(ev[0].status, 0xFF);
  EXPECT_EQ(ev[0].metaType, 0x51);
  EXPECT_EQ(ev[0].data, (Bytes{0x09, 0x27, 0xC0}));  // 600000 microseconds
  EXPECT_EQ(ev[1].status, 0xC0);
  EXPECT_EQ(ev[1].data, Bytes{73});
  EXPECT_EQ(ev[2].status, 0xC1);
  EXPECT_EQ(ev[2].data, Bytes{32});

  // Sorted by time; at tick 96 the ending note goes off before the new ones start.
  const std::vector<std::tuple<std::uint64_t, std::uint8_t, std::uint8_t>> expected = {
      {0, 0x90, 60},   {0, 0x91, 36},   {0, 0x91, 43},   {96, 0x80, 60},  {96, 0x90, 64},
      {96, 0x90, 67},  {144, 0x80, 67}, {192, 0x80, 64}, {192, 0x81, 36}, {192, 0x81, 43}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ParsedEvent& e = ev[3 + i];
    EXPECT_EQ(std::make_tuple(e.time, e.status, e.data.at(0)), expected[i]) << "note event " << i;
  }
  EXPECT_EQ(ev[3].data.at(1), 100);
  EXPECT_EQ(ev.back().metaType, 0x2F);
  EXPECT_EQ(ev.back().time, 192u);
}

TEST(MidiTuneTest, EncodesDeltaTimesAsShortestQuantities) {
  const std::vector<std::pair<std::uint32_t, Bytes>> cases = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x81, 0x00}},
      {16383, {0xFF, 0x7F}},
      {16384, {0x81, 0x80, 0x00}},
      {2097151, {0xFF, 0xFF, 0x7F}},
      {2097152, {0x81, 0x80, 0x80, 0x00}},
      {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& [delta, bytes] : cases) {
    Tune tune;
    tune.notes = {{delta, 1, 0, 60, 96}};
    const Bytes file = EncodeMidi(tune);
    // Header 14, track header 8, tempo 7: the note's delta time comes next.
    const Bytes head(file.begin() + 29, file.begin() + 29 + static_cast<std::ptrdiff_t>(bytes.size()));
    EXPECT_EQ(head, bytes) << "delta " << delta;
    EXPECT_EQ(file.at(29 + bytes.size()), 0x90) << "delta " << delta;
    EXPECT_EQ(Parse(file).events.at(1).time, delta);
  }
  Tune tooLate;
  tooLate.notes = {{0x10000000, 1, 0, 60, 96}};
  EXPECT_THROW(EncodeMidi(tooLate), std::invalid_argument);
}

TEST(MidiTuneTest, RejectsValuesOutsideMidiRanges) {
  const std::vector<Note> notes = {{0, 1, 16, 60, 96}, {0, 1, 0, 128, 96}, {0, 1, 0, 60, 128}, {0, 1, 0, 60, 0}};
  for (const Note& note : notes) {
    Tune tune;
    tune.notes = {note};
    EXPECT_THROW(EncodeMidi(tune), std::invalid_argument);
  }
  Tune program;
  program.programs = {{0, 128}};
  EXPECT_THROW(EncodeMidi(program), std::invalid_argument);
}

TEST(MidiTuneTest, PadsToExactSizesAroundEveryBoundary) {
  const Tune tune = TwoVoices();
  const Bytes plain = EncodeMidi(tune);
  const auto music = Music(Parse(plain));
  // The small growths, the text event's shortest form, and the sizes where its
  // length field needs a second or third byte.
  const std::vector<std::size_t> extras = {0, 1, 2, 3, 4, 5, 130, 131, 132, 133, 134,
                                           16387, 16388, 16389, 16390, 20000};
  for (std::size_t extra : extras) {
    const std::size_t size = plain.size() + extra;
    const Bytes padded = EncodeMidi(tune, size);
    ASSERT_EQ(padded.size(), size) << "extra " << extra;
    EXPECT_EQ(Music(Parse(padded)), music) << "extra " << extra;
  }
  EXPECT_EQ(EncodeMidi(tune, plain.size()), plain);
  EXPECT_THROW(EncodeMidi(tune, plain.size() - 1), std::length_error);
}

TEST(MidiTuneTest, CannotGrowATuneWithoutRepeatedStatusByOneToThreeBytes) {
  Tune tune;  // one note: nothing to spell out, and a text event takes at least four bytes
  tune.notes = {{0, 10, 0, 60, 96}};
  const std::size_t plain = EncodeMidi(tune).size();
  for (std::size_t extra : {1u, 2u, 3u}) EXPECT_THROW(EncodeMidi(tune, plain + extra), std::length_error);
  EXPECT_EQ(EncodeMidi(tune, plain + 4).size(), plain + 4);
}

TEST(MidiTuneTest, TuneSecondsRunsToTheEndOfTheLastNote) {
  Tune tune = TwoVoices();  // last note ends at tick 192 = 2 quarters of 0.6 s
  EXPECT_DOUBLE_EQ(TuneSeconds(tune), 1.2);
  EXPECT_DOUBLE_EQ(TuneSeconds(Tune{}), 0.0);
}

TEST(MidiTuneTest, DemoTuneIsAShortTuneOfMelodyChordsAndBass) {
  const Tune tune = DemoTune();
  EXPECT_GE(TuneSeconds(tune), 20.0);
  EXPECT_LE(TuneSeconds(tune), 40.0);
  std::set<std::uint8_t> channels;
  std::map<std::uint32_t, int> startsPerTick;
  for (const Note& note : tune.notes) {
    channels.insert(note.channel);
    ++startsPerTick[note.start];
  }
  EXPECT_GE(channels.size(), 3u);
  EXPECT_EQ(tune.programs.size(), channels.size()) << "every voice has its instrument";
  int chords = 0;
  for (const auto& [tick, starts] : startsPerTick) chords += starts >= 4 ? 1 : 0;  // melody, bass and a triad
  EXPECT_GE(chords, 8);
  const Bytes file = EncodeMidi(tune, 11203);
  EXPECT_EQ(file.size(), 11203u);
  EXPECT_EQ(Music(Parse(file)), Music(Parse(EncodeMidi(tune))));
}

}  // namespace
}  // namespace slidesaver::authoring
