/*
 * Walks the chunks of a MIDI file held in memory and every event of its counted tracks, without
 * playing or changing anything. The header gives the number of tracks, and each track is then
 * followed event by event to its end. Broken structure throws an AuthoringError at once, while
 * features that play wrong on Linux are gathered as warnings. Each length is compared with the
 * bytes left before it is used, so that no read passes the end.
 */
#include "MusicCheck.h"

#include <cstring>

#include "ShowFile.h"

namespace slidesaver::authoring {

namespace {

class MidiReader {
 public:
  MidiReader(const std::vector<std::uint8_t>& bytes, const std::string& label) : bytes_(bytes), label_(label) {}

  std::vector<std::string> Check() {
    if (bytes_.size() < 14 || std::memcmp(bytes_.data(), "MThd", 4) != 0) Refuse("not a standard MIDI file (no \"MThd\" header)");
    const std::uint32_t headerLength = Big32(4);
    // The 14 byte minimum above keeps the subtraction from wrapping, and this limit keeps the
    // first chunk's position within the file. A header length of 6 puts that chunk at byte 14.
    if (headerLength < 6 || headerLength > bytes_.size() - 8) Refuse("broken MIDI header");
    const unsigned format = Big16(8), tracks = Big16(10), division = Big16(12);
    if (format > 2) Refuse("MIDI format " + std::to_string(format) + " is not 0, 1 or 2");
    if (tracks == 0) Refuse("the MIDI file has no tracks");
    if (division == 0) Refuse("the MIDI file's time division is 0");
    std::vector<std::string> warnings;
    if ((division & 0x8000) != 0) {
      warnings.push_back(label_ + ": SMPTE time division, which the Linux player does not play at the right speed");
    }
    std::size_t at = 8 + headerLength;
    unsigned found = 0;
    bool escapes = false;
    while (found < tracks) {
      if (bytes_.size() - at < 8) Refuse("the MIDI file ends before track " + std::to_string(found + 1));
      const std::uint32_t length = Big32(at + 4);
      if (length > bytes_.size() - at - 8) Refuse("MIDI chunk at byte " + std::to_string(at) + " reaches past the end");
      // Chunks of other types are stepped over and not counted as tracks.
      if (std::memcmp(bytes_.data() + at, "MTrk", 4) == 0) {
        // Track stands on the left of the || so that it runs for every track, even once an escape
        // has been found.
        escapes = Track(at + 8, at + 8 + length, found + 1) || escapes;
        ++found;
      }
      at += 8 + length;
    }
    if (escapes) warnings.push_back(label_ + ": F7 escape events, which the Linux player does not play");
    return warnings;
  }

 private:
  [[noreturn]] void Refuse(const std::string& what) const { throw AuthoringError(label_ + ": " + what); }
  std::uint32_t Big32(std::size_t at) const {
    return (std::uint32_t{bytes_[at]} << 24) | (std::uint32_t{bytes_[at + 1]} << 16) | (std::uint32_t{bytes_[at + 2]} << 8) |
           bytes_[at + 3];
  }
  unsigned Big16(std::size_t at) const { return (unsigned{bytes_[at]} << 8) | bytes_[at + 1]; }

  // Reads seven bits per byte, high bits first, while the top bit is set, and moves at past them:
  // 0x81 0x48 gives 1 * 128 + 72 = 200. A fourth byte that still has its top bit set is refused.
  std::uint32_t VarLength(std::size_t& at, std::size_t end, unsigned track) const {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      if (at >= end) BadTrack(track);
      const std::uint8_t byte = bytes_[at++];
      value = (value << 7) | (byte & 0x7F);
      if ((byte & 0x80) == 0) return value;
    }
    BadTrack(track);
  }
  [[noreturn]] void BadTrack(unsigned track) const { Refuse("MIDI track " + std::to_string(track) + " is broken"); }

  // Reads one track's events up to its end-of-track event, as the Linux
  // player does (what follows it in the chunk is not read); true when it holds
  // an F7 escape.
  bool Track(std::size_t at, std::size_t end, unsigned track) const {
    bool escapes = false;
    std::uint8_t running = 0;
    for (bool ended = false; !ended;) {
      if (at >= end) Refuse("MIDI track " + std::to_string(track) + " has no end-of-track event");
      VarLength(at, end, track);  // delta time
      if (at >= end) BadTrack(track);
      std::uint8_t status = bytes_[at];
      if (status >= 0x80) {
        ++at;
      } else if (running == 0) {
        BadTrack(track);
      } else {
        // Running status: the byte is already data, so the last channel status applies again and
        // at stays where it is. Meta and F0 or F7 events reset it to 0, after which a data byte
        // here is an error.
        status = running;
      }
      std::size_t skip = 0;
      if (status == 0xFF) {
        if (at >= end) BadTrack(track);
        // The end event's length is still read and checked before the loop stops.
        ended = bytes_[at++] == 0x2F;  // the meta type
        skip = VarLength(at, end, track);
        running = 0;
      } else if (status == 0xF0 || status == 0xF7) {
        escapes = escapes || status == 0xF7;
        skip = VarLength(at, end, track);
        running = 0;
      } else if (status >= 0xF0) {
        BadTrack(track);
      } else {
        running = status;
        skip = (status & 0xE0) == 0xC0 ? 1 : 2;  // program change and channel pressure take one byte
        // The loop stops at the track's end; an event cut short there is refused by the check
        // after it.
        for (std::size_t i = 0; i < skip && at + i < end; ++i) {
          if (bytes_[at + i] >= 0x80) BadTrack(track);  // a data byte
        }
      }
      if (skip > end - at) BadTrack(track);
      at += skip;
    }
    return escapes;
  }

  // Both are references to the caller's objects, so a reader must not outlive the call that made
  // it.
  const std::vector<std::uint8_t>& bytes_;
  const std::string& label_;
};

}  // namespace

std::vector<std::string> CheckMusic(const std::vector<std::uint8_t>& bytes, const std::string& label) {
  return MidiReader(bytes, label).Check();
}

}  // namespace slidesaver::authoring
