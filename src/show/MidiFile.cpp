/*
 * Walks a MIDI file held in memory from front to back, checks each length against the bytes left
 * before using it, and hands the events one by one to a callback. Reader does the walking; the
 * playing time and the rewritten tune are both built by callbacks on top of it. These rely on the
 * header being filled before the first event arrives. A problem may turn up after many events have
 * been handed out, so both drop what they have gathered when one is returned.
 */
#include "show/MidiFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace slidesaver {

namespace {

// Serves a single Read. The header and the callback are the caller's, held by reference, and
// event.data is a view into the caller's file bytes, so it lasts only as long as they do.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> file, MidiHeader& header, const std::function<void(const MidiEvent&)>& onEvent)
      : file_(file), header_(header), onEvent_(onEvent) {}

  std::optional<MidiProblem> Read() {
    const std::size_t size = file_.size();
    // 14 is the 8 byte chunk head plus the 6 header bytes read below. The size test comes first so
    // that the later fixed offsets and size - 8 stay in range.
    if (size < 14 || std::memcmp(file_.data(), "MThd", 4) != 0) {
      return Problem("not a standard MIDI file (no \"MThd\" header)", 0);
    }
    const std::uint32_t headerLength = Big(4, 4);
    if (headerLength < 6 || headerLength > size - 8) return Problem("the header chunk's length is broken", 4);
    MidiHeader header{Big(8, 2), Big(10, 2), Big(12, 2)};
    if (header.format > 2) return Problem("format " + std::to_string(header.format) + " is not 0, 1 or 2", 8);
    if (header.trackCount == 0) return Problem("the file has no tracks", 10);
    if (header.division == 0) return Problem("the time division is 0", 12);
    // The low byte is a divisor in MidiFileSeconds, so 0 has to be refused here.
    if (header.Smpte() && (header.division & 0xFF) == 0) return Problem("the SMPTE time division has 0 ticks a frame", 12);
    // Stored before any track is read because callbacks use it; after a problem in the header
    // itself the caller's header is left as it was.
    header_ = header;

    std::size_t at = 8 + std::size_t{headerLength};
    // track_ is both the loop counter and the track named in problems. It moves on only after an
    // "MTrk" chunk, so chunks of other kinds do not use up the header's count.
    for (track_ = 1; track_ <= header.trackCount;) {
      // The length test below keeps at from passing size, so this subtraction cannot wrap.
      if (size - at < 8) return Problem("the file ends before this track", at);
      const std::size_t length = Big(at + 4, 4);
      if (length > size - at - 8) return Problem("the chunk reaches past the end of the file", at);
      const bool isTrack = std::memcmp(file_.data() + at, "MTrk", 4) == 0;
      const std::size_t start = at + 8;
      // Moved to the chunk's end before the track is read, so the next chunk is found even when
      // the end-of-track event comes early.
      at = start + length;
      if (!isTrack) continue;  // a chunk of another kind
      if (std::optional<MidiProblem> problem = Track(start, at)) return problem;
      ++track_;
    }
    return std::nullopt;
  }

 private:
  MidiProblem Problem(std::string what, std::size_t offset) const { return {std::move(what), track_, offset}; }

  // Highest byte first: 0x01 0xE0 gives 480. There is no range check here; callers make sure the
  // bytes exist.
  std::uint32_t Big(std::size_t at, int bytes) const {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | file_[at + i];
    return value;
  }

  // A variable-length quantity of at most four bytes, within the track.
  std::optional<MidiProblem> Quantity(std::size_t& at, std::size_t end, std::uint32_t& value) const {
    const std::size_t start = at;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (at >= end) return Problem("the track ends inside an event", start);
      const std::uint8_t byte = file_[at++];
      // Seven bits a byte, the top bit meaning that more follow: 0x81 0x48 gives 1 * 128 + 72 =
      // 200.
      value = (value << 7) | (byte & 0x7F);
      if ((byte & 0x80) == 0) return std::nullopt;
    }
    return Problem("a variable-length number of more than four bytes", start);
  }

  // Reads events from at until end-of-track. Each pass takes the delta time, the status (or the
  // running one), the length and then the data, and reports the event only once all of it has been
  // checked.
  std::optional<MidiProblem> Track(std::size_t at, std::size_t end) {
    std::uint8_t running = 0;  // the last channel status; 0: none yet
    MidiEvent event;
    event.track = track_;
    while (true) {
      if (at >= end) return Problem("the track has no end-of-track event", at);
      event.offset = at;
      if (auto problem = Quantity(at, end, event.delta)) return problem;
      event.tick += event.delta;
      if (at >= end) return Problem("the track ends inside an event", event.offset);
      const std::size_t statusAt = at;
      event.status = file_[at];
      event.statusInFile = event.status >= 0x80;
      event.metaType = 0;
      // Without a status byte, the byte just looked at is the event's first data byte, so at stays
      // on it.
      if (event.statusInFile) {
        ++at;
      } else if (running == 0) {
        return Problem("a data byte where an event's status byte belongs, and no running status to take", statusAt);
      } else {
        event.status = running;
      }
      std::uint32_t length = 0;
      if (event.status == 0xFF) {
        if (at >= end) return Problem("the track ends inside an event", event.offset);
        event.metaType = file_[at++];
        if (auto problem = Quantity(at, end, length)) return problem;
      } else if (event.status == 0xF0 || event.status == 0xF7) {
        if (auto problem = Quantity(at, end, length)) return problem;
      } else if (event.status >= 0xF0) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", event.status);
        return Problem(std::string("status byte ") + hex + " does not belong in a MIDI file", statusAt);
      } else {
        running = event.status;
        // The mask takes in 0xC0 to 0xDF: 0xC5 & 0xE0 is 0xC0, one byte; 0x93 & 0xE0 is 0x80, two.
        length = (event.status & 0xE0) == 0xC0 ? 1 : 2;  // program change and channel pressure take one byte
      }
      if (length > end - at) return Problem("the event reaches past the end of its track", event.offset);
      event.data = file_.subspan(at, length);
      if (event.status < 0xF0) {
        // Catches a new status byte standing where a data byte is missing.
        for (std::size_t i = 0; i < length; ++i) {
          if (event.data[i] >= 0x80) return Problem("a channel event's data byte is 0x80 or more", at + i);
        }
      }
      at += length;
      if (onEvent_) onEvent_(event);
      if (event.EndOfTrack()) return std::nullopt;
    }
  }

  std::span<const std::uint8_t> file_;
  MidiHeader& header_;
  const std::function<void(const MidiEvent&)>& onEvent_;
  std::uint32_t track_ = 0;
};

void PutBig(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A chunk's kind and a length of 0, filled in later for a track.
void PutChunkHead(std::vector<std::uint8_t>& out, const char (&kind)[5], std::uint32_t length) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(kind[i]));
  PutBig(out, length, 4);
}

// Values as the reader found them: 28 bits at most, four bytes.
void PutQuantity(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // Five groups of seven bits would hold all of a 32-bit value. They are gathered lowest first and
  // written in reverse: 200 gives 0x48, 0x01 and goes out as 0x81 0x48. The do loop makes 0 one
  // byte.
  std::uint8_t bytes[5];
  int count = 0;
  do {
    bytes[count++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count > 1) out.push_back(static_cast<std::uint8_t>(bytes[--count] | 0x80));
  out.push_back(bytes[0]);
}

}  // namespace

std::string MidiProblem::Describe() const {
  const std::string where = track == 0 ? "MIDI header" : "MIDI track " + std::to_string(track);
  return where + ", byte " + std::to_string(offset) + ": " + what;
}

std::optional<MidiProblem> ReadMidiFile(std::span<const std::uint8_t> file, MidiHeader& header,
                                        const std::function<void(const MidiEvent&)>& onEvent) {
  return Reader(file, header, onEvent).Read();
}

std::optional<double> MidiFileSeconds(std::span<const std::uint8_t> file) {
  MidiHeader header;
  // Ordered by tick, which merges the changes of all tracks into one timeline; for two at the same
  // tick the one read last stays.
  std::map<std::uint64_t, std::uint32_t> tempos;  // tick -> microseconds per quarter note
  std::uint64_t end = 0;
  const auto problem = ReadMidiFile(file, header, [&](const MidiEvent& event) {
    if (event.status == 0xFF && event.metaType == 0x51 && event.data.size() == 3) {
      tempos[event.tick] = (std::uint32_t{event.data[0]} << 16) | (std::uint32_t{event.data[1]} << 8) | event.data[2];
    }
    // Ticks start again at 0 in each track, so the longest track decides.
    end = std::max(end, event.tick);
  });
  if (problem) return std::nullopt;

  if (header.Smpte()) {  // frames per second and ticks per frame
    // The high byte is the frame rate negated: 0xE7 is -25, so 25 frames a second; with 40 ticks a
    // frame, 1000 ticks last one second.
    const int framesPerSecond = -static_cast<std::int8_t>(header.division >> 8);
    return static_cast<double>(end) / (framesPerSecond * static_cast<double>(header.division & 0xFF));
  }
  double seconds = 0;
  std::uint64_t tick = 0;
  // The format's default until a tempo event: half a second per quarter note.
  std::uint32_t tempo = 500000;
  // Adds up the stretches between changes. With division 480, a change to 250000 at tick 960 and
  // the end at 1920, it is 1.0 s + 0.5 s = 1.5 s. Stopping at changes from end onwards keeps end -
  // tick from wrapping.
  for (const auto& [change, micros] : tempos) {
    if (change >= end) break;
    seconds += static_cast<double>(change - tick) * tempo / header.division / 1e6;
    tick = change;
    tempo = micros;
  }
  return seconds + static_cast<double>(end - tick) * tempo / header.division / 1e6;
}

std::vector<std::uint8_t> MidiWithEveryStatus(std::span<const std::uint8_t> file) {
  MidiHeader header;
  std::vector<std::uint8_t> out;
  // 0 means no track is open. It cannot be a real start, because the 14 header bytes come first.
  std::size_t trackStart = 0;  // where the current track's chunk begins in out
  const auto problem = ReadMidiFile(file, header, [&](const MidiEvent& event) {
    // The first event is the earliest moment at which the header is known to be filled.
    if (out.empty()) {
      PutChunkHead(out, "MThd", 6);
      PutBig(out, header.format, 2);
      PutBig(out, header.trackCount, 2);
      PutBig(out, header.division, 2);
    }
    if (trackStart == 0) {
      trackStart = out.size();
      PutChunkHead(out, "MTrk", 0);
    }
    PutQuantity(out, event.delta);
    out.push_back(event.status);
    if (event.status == 0xFF) out.push_back(event.metaType);
    if (event.status >= 0xF0) PutQuantity(out, static_cast<std::uint32_t>(event.data.size()));
    for (const std::uint8_t byte : event.data) out.push_back(byte);
    if (event.EndOfTrack()) {
      // The chunk's length leaves out its own 8 byte head. It is known only now, so it is written
      // over the 0 put down when the track was opened, 4 bytes in.
      const auto length = static_cast<std::uint32_t>(out.size() - trackStart - 8);
      for (int i = 0; i < 4; ++i) out[trackStart + 4 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
      trackStart = 0;
    }
  });
  if (problem) return {};
  return out;
}

}  // namespace slidesaver
