#include "authoring/music/MidiTune.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace slidesaver::authoring {
namespace {

constexpr std::uint32_t kLargestQuantity = 0x0FFFFFFF;  // four 7-bit groups

void AppendQuantity(std::vector<std::uint8_t>& out, std::uint32_t value) {
  if (value > kLargestQuantity) throw std::invalid_argument("MIDI delta time too large");
  std::array<std::uint8_t, 4> groups{};
  int count = 0;
  do {
    groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count > 1) out.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
  out.push_back(groups[0]);
}

std::size_t QuantitySize(std::size_t value) {
  std::size_t size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

void AppendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

struct NoteEvent {
  std::uint64_t time = 0;
  int order = 0;  // at equal times: ends of sounding notes, then starts, then ends of empty notes
  std::uint8_t status = 0;
  std::uint8_t key = 0;
  std::uint8_t velocity = 0;
};

std::vector<NoteEvent> SortedEvents(const Tune& tune) {
  std::vector<NoteEvent> events;
  events.reserve(tune.notes.size() * 2);
  for (const Note& note : tune.notes) {
    if (note.channel > 15 || note.key > 127 || note.velocity > 127 || note.velocity == 0) {
      throw std::invalid_argument("MIDI note out of range");
    }
    const std::uint64_t end = std::uint64_t{note.start} + note.length;
    events.push_back({note.start, 1, static_cast<std::uint8_t>(0x90 | note.channel), note.key, note.velocity});
    events.push_back({end, note.length == 0 ? 2 : 0, static_cast<std::uint8_t>(0x80 | note.channel), note.key, 64});
  }
  std::stable_sort(events.begin(), events.end(), [](const NoteEvent& a, const NoteEvent& b) {
    return a.time != b.time ? a.time < b.time : a.order < b.order;
  });
  return events;
}

// The track's events after the tempo: program changes, notes, end of track.
// Running status leaves out repeated status bytes; the first `explicitStatus`
// events that could use it write their status byte anyway (one byte each, a
// way to grow the file by less than the smallest text event). Returns how many
// events used running status.
std::size_t AppendBody(std::vector<std::uint8_t>& track, const Tune& tune,
                       const std::vector<NoteEvent>& events, std::size_t explicitStatus) {
  std::size_t runs = 0;
  int runningStatus = -1;
  auto status = [&](std::uint8_t value) {
    if (value == runningStatus && explicitStatus == 0) {
      ++runs;
      return;
    }
    if (value == runningStatus) --explicitStatus;
    track.push_back(value);
    runningStatus = value;
  };
  for (const auto& [channel, program] : tune.programs) {
    if (channel > 15 || program > 127) throw std::invalid_argument("MIDI program change out of range");
    AppendQuantity(track, 0);
    status(static_cast<std::uint8_t>(0xC0 | channel));
    track.push_back(program);
  }
  std::uint64_t now = 0;
  for (const NoteEvent& event : events) {
    const std::uint64_t delta = event.time - now;
    if (delta > kLargestQuantity) throw std::invalid_argument("MIDI delta time too large");
    AppendQuantity(track, static_cast<std::uint32_t>(delta));
    now = event.time;
    status(event.status);
    track.push_back(event.key);
    track.push_back(event.velocity);
  }
  AppendQuantity(track, 0);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});
  return runs;
}

// A text meta event of exactly `size` bytes at delta time 0, if one exists.
bool AppendTextOfSize(std::vector<std::uint8_t>& track, std::size_t size) {
  // 00 FF 01 <length> <text>
  for (std::size_t lengthBytes = 1; lengthBytes <= 4; ++lengthBytes) {
    if (size < 3 + lengthBytes) return false;
    const std::size_t textLength = size - 3 - lengthBytes;
    if (QuantitySize(textLength) != lengthBytes) continue;
    AppendQuantity(track, 0);
    track.push_back(0xFF);
    track.push_back(0x01);
    AppendQuantity(track, static_cast<std::uint32_t>(textLength));
    track.insert(track.end(), textLength, static_cast<std::uint8_t>(' '));
    return true;
  }
  return false;
}

// Text events that together take exactly `size` bytes (size 0 or at least 4).
void AppendPadding(std::vector<std::uint8_t>& track, std::size_t size) {
  if (size == 0 || AppendTextOfSize(track, size)) return;
  // Just past the point where the length field needs one more byte: an empty
  // event first, then the rest in one.
  AppendTextOfSize(track, 4);
  if (!AppendTextOfSize(track, size - 4)) throw std::length_error("MIDI padding not possible");
}

}  // namespace

std::vector<std::uint8_t> EncodeMidi(const Tune& tune, std::size_t padToSize) {
  if (tune.ticksPerQuarter == 0 || tune.ticksPerQuarter > 0x7FFF) {
    throw std::invalid_argument("MIDI ticks per quarter note out of range");
  }
  if (tune.microsPerQuarter == 0 || tune.microsPerQuarter > 0xFFFFFF) {
    throw std::invalid_argument("MIDI tempo out of range");
  }
  const std::vector<NoteEvent> events = SortedEvents(tune);

  constexpr std::size_t kHeaderSize = 14;        // MThd chunk
  constexpr std::size_t kTrackHeaderSize = 8;    // "MTrk" and length
  constexpr std::size_t kTempoSize = 7;          // 00 FF 51 03 tt tt tt

  std::vector<std::uint8_t> body;
  const std::size_t runs = AppendBody(body, tune, events, 0);
  const std::size_t plainSize = kHeaderSize + kTrackHeaderSize + kTempoSize + body.size();

  std::size_t explicitStatus = 0;
  std::size_t textSize = 0;
  if (padToSize > 0) {
    if (padToSize < plainSize) throw std::length_error("MIDI tune longer than the requested size");
    const std::size_t extra = padToSize - plainSize;
    if (extra >= 4) {
      textSize = extra;
    } else if (extra <= runs) {
      explicitStatus = extra;
    } else {
      throw std::length_error("MIDI tune cannot be padded by so few bytes");
    }
  }

  std::vector<std::uint8_t> track;
  AppendQuantity(track, 0);
  track.insert(track.end(), {0xFF, 0x51, 0x03});
  AppendBigEndian(track, tune.microsPerQuarter, 3);
  AppendPadding(track, textSize);
  if (explicitStatus > 0) {
    body.clear();
    AppendBody(body, tune, events, explicitStatus);
  }
  track.insert(track.end(), body.begin(), body.end());
  if (track.size() > 0xFFFFFFFFu) throw std::length_error("MIDI track too long");

  std::vector<std::uint8_t> file;
  file.reserve(kHeaderSize + kTrackHeaderSize + track.size());
  file.insert(file.end(), {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1});
  AppendBigEndian(file, tune.ticksPerQuarter, 2);
  file.insert(file.end(), {'M', 'T', 'r', 'k'});
  AppendBigEndian(file, static_cast<std::uint32_t>(track.size()), 4);
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

double TuneSeconds(const Tune& tune) {
  std::uint64_t end = 0;
  for (const Note& note : tune.notes) end = std::max(end, std::uint64_t{note.start} + note.length);
  if (tune.ticksPerQuarter == 0) return 0.0;
  return static_cast<double>(end) * tune.microsPerQuarter / tune.ticksPerQuarter / 1e6;
}

Tune DemoTune() {
  // Seventeen bars of 4/4 at 120 beats per minute (34 seconds) in C major over
  // C - Am - F - G, four times, and a closing C: a flute melody, a
  // string-ensemble pad in half notes and a plucked acoustic bass.
  constexpr std::uint32_t kBeat = 480;
  constexpr std::uint32_t kBar = 4 * kBeat;
  constexpr std::uint8_t kMelody = 0, kChords = 1, kBass = 2;

  Tune tune;
  tune.ticksPerQuarter = kBeat;
  tune.microsPerQuarter = 500000;
  tune.programs = {{kMelody, 73}, {kChords, 48}, {kBass, 32}};  // flute, strings, acoustic bass

  struct Step {
    double beat;
    double beats;
    std::uint8_t key;
  };
  // One row per bar; beats from the start of the bar.
  const std::vector<std::vector<Step>> melody = {
      {{0, 1, 72}, {1, 1, 76}, {2, 1.5, 79}, {3.5, 0.5, 77}},
      {{0, 1.5, 76}, {1.5, 0.5, 74}, {2, 2, 72}},
      {{0, 1, 69}, {1, 1, 72}, {2, 1, 77}, {3, 1, 76}},
      {{0, 2, 74}, {2, 1, 71}, {3, 1, 74}},
      {{0, 1, 72}, {1, 1, 76}, {2, 1, 79}, {3, 1, 84}},
      {{0, 1.5, 81}, {1.5, 0.5, 79}, {2, 2, 76}},
      {{0, 1, 77}, {1, 1, 76}, {2, 1, 74}, {3, 1, 72}},
      {{0, 4, 74}},
      {{0, 0.5, 79}, {0.5, 0.5, 81}, {1, 1, 79}, {2, 1, 76}, {3, 1, 72}},
      {{0, 0.5, 76}, {0.5, 0.5, 77}, {1, 1, 76}, {2, 1, 72}, {3, 1, 69}},
      {{0, 1, 72}, {1, 1, 77}, {2, 1.5, 81}, {3.5, 0.5, 79}},
      {{0, 1, 79}, {1, 1, 77}, {2, 2, 74}},
      {{0, 1, 72}, {1, 1, 76}, {2, 1.5, 79}, {3.5, 0.5, 77}},
      {{0, 1.5, 76}, {1.5, 0.5, 74}, {2, 1, 72}, {3, 1, 76}},
      {{0, 1, 77}, {1, 1, 74}, {2, 1, 72}, {3, 1, 74}},
      {{0, 2, 71}, {2, 2, 74}},
      {{0, 4, 72}},
  };
  struct Chord {
    std::uint8_t root;  // bass key
    std::array<std::uint8_t, 3> keys;
  };
  const Chord c{36, {60, 64, 67}}, am{33, {57, 60, 64}}, f{41, {57, 60, 65}}, g{43, {55, 59, 62}};
  const std::array<Chord, 4> progression{c, am, f, g};

  auto add = [&](std::uint8_t channel, std::uint32_t start, std::uint32_t length, std::uint8_t key,
                 std::uint8_t velocity) { tune.notes.push_back({start, length, channel, key, velocity}); };
  auto ticks = [&](double beats) { return static_cast<std::uint32_t>(beats * kBeat); };

  for (std::size_t bar = 0; bar < melody.size(); ++bar) {
    const std::uint32_t barStart = static_cast<std::uint32_t>(bar) * kBar;
    const bool last = bar + 1 == melody.size();
    for (const Step& step : melody[bar]) {
      // Slightly detached, except the held notes at the phrase ends.
      const std::uint32_t length = ticks(step.beats) - (step.beats >= 2 ? 0 : kBeat / 16);
      add(kMelody, barStart + ticks(step.beat), length, step.key, step.beat == 0 ? 100 : 90);
    }
    const Chord& chord = last ? c : progression[bar % progression.size()];
    for (std::uint32_t half = 0; half < (last ? 1u : 2u); ++half) {
      const std::uint32_t length = last ? kBar : 2 * kBeat - kBeat / 8;
      for (std::uint8_t key : chord.keys) add(kChords, barStart + half * 2 * kBeat, length, key, 56);
    }
    if (last) {
      add(kBass, barStart, kBar, chord.root, 84);
    } else {
      add(kBass, barStart, ticks(1.5) - kBeat / 8, chord.root, 88);
      add(kBass, barStart + ticks(1.5), kBeat / 2 - kBeat / 8, chord.root, 70);
      add(kBass, barStart + 2 * kBeat, 2 * kBeat - kBeat / 8, static_cast<std::uint8_t>(chord.root + 7), 80);
    }
  }
  return tune;
}

}  // namespace slidesaver::authoring
