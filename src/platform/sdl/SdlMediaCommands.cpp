/*
 * Plays one MIDI file at a time through SDL_mixer, driven by text commands: open, play, status,
 * seek and close. Send splits a command into words, checks them and passes the work to State,
 * which holds the single device. Opening reads the file whole, works out the tune's length from
 * its events, and only then opens the audio and loads the music. While the audio is open, the
 * audio thread counts the frames mixed, and status compares that count with the length. The other
 * commands need a device opened before them under the same alias.
 */
#include "platform/sdl/SdlMediaCommands.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace slidesaver::sdl {
namespace {

// Music files are read whole; anything larger is not a tune.
constexpr Sint64 kLargestMusicFile = 64 * 1024 * 1024;

// The quotes are dropped from the text but remembered, because Send accepts a quoted word only as
// the file name; verbs, keywords and aliases must stand bare.
struct Token {
  std::string text;
  bool quoted = false;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Folds only the letters A to Z, so the result does not depend on the locale and other bytes must
// match exactly.
bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Words separated by blanks; a word in double quotes may hold blanks.
std::uint32_t Split(std::string_view text, std::vector<Token>& tokens) {
  std::size_t at = 0;
  while (true) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    // Also the way out for empty or blank text: it leaves no tokens and reports no error, and Send
    // answers for that case.
    if (at == text.size()) return MediaOk;
    Token token;
    if (text[at] == '"') {
      const std::size_t close = text.find('"', at + 1);
      if (close == std::string_view::npos) return MediaNoClosingQuote;
      token.text = std::string(text.substr(at + 1, close - at - 1));
      token.quoted = true;
      at = close + 1;
      // A closing quote must end the word, so "a.mid"alias is refused. A quote cannot be escaped
      // either: the next one closes. In open "my tune.mid" alias t the second of four tokens is my
      // tune.mid.
      if (at < text.size() && !IsBlank(text[at])) return MediaUnrecognizedKeyword;
    } else {
      const std::size_t start = at;
      while (at < text.size() && !IsBlank(text[at])) {
        if (text[at] == '"') return MediaUnrecognizedKeyword;
        ++at;
      }
      token.text = std::string(text.substr(start, at - start));
    }
    tokens.push_back(std::move(token));
  }
}

// found separates a file that could not be opened from one that was opened but is too large or
// could not be read in full; Open reports the two with different errors.
std::optional<std::vector<unsigned char>> ReadWholeFile(const std::string& path, bool& found) {
  SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
  found = file != nullptr;
  if (file == nullptr) return std::nullopt;
  const Sint64 size = SDL_RWsize(file);
  std::optional<std::vector<unsigned char>> bytes;
  // SDL_RWsize is negative when the size is unknown. An empty file passes here and is turned down
  // later by MidiFileSeconds.
  if (size >= 0 && size <= kLargestMusicFile) {
    bytes.emplace(static_cast<std::size_t>(size));
    if (size > 0 && SDL_RWread(file, bytes->data(), 1, bytes->size()) != bytes->size()) bytes.reset();
  }
  SDL_RWclose(file);
  return bytes;
}

}  // namespace

// Walks the events of each track, gathers the tempo changes of all tracks in one map and takes the
// latest track end as the length in ticks, which is turned into seconds at the end. Anything
// malformed or cut short gives nullopt.
std::optional<double> MidiFileSeconds(std::span<const unsigned char> file) {
  const std::size_t size = file.size();
  // Big-endian number of n bytes. It checks no bounds, so each caller first makes sure the bytes
  // are there.
  auto be = [&](std::size_t at, int n) {
    std::uint32_t value = 0;
    for (int i = 0; i < n; ++i) value = (value << 8) | file[at + i];
    return value;
  };
  if (size < 14 || std::memcmp(file.data(), "MThd", 4) != 0 || be(4, 4) < 6) return std::nullopt;
  const std::uint32_t format = be(8, 2);
  const std::uint32_t trackCount = be(10, 2);
  const std::uint32_t division = be(12, 2);
  if (format > 2 || trackCount == 0 || division == 0) return std::nullopt;
  // Uses the header's stated length, so a header longer than 6 bytes is stepped over. The loop
  // checks the resulting position before reading there.
  std::size_t at = 8 + std::size_t{be(4, 4)};

  std::map<std::uint64_t, std::uint32_t> tempos;  // tick -> microseconds per quarter note
  std::uint64_t end = 0;
  std::uint32_t tracksRead = 0;
  while (tracksRead < trackCount) {
    // at is compared first because size - at would wrap around if at lay beyond the end.
    if (at > size || size - at < 8) return std::nullopt;
    const std::uint64_t length = be(at + 4, 4);
    const bool isTrack = std::memcmp(file.data() + at, "MTrk", 4) == 0;
    at += 8;
    if (length > size - at) return std::nullopt;
    const std::size_t trackEnd = at + static_cast<std::size_t>(length);
    if (!isTrack) {  // chunks of other kinds are skipped
      at = trackEnd;
      continue;
    }
    // A variable-length number: seven bits per byte, the high bit meaning that more follow, four
    // bytes at most. The bytes 0x81 0x48 give 1 * 128 + 72 = 200. It moves at forward and fails at
    // the track's end.
    auto quantity = [&](std::uint64_t& value) {
      value = 0;
      for (int i = 0; i < 4; ++i) {
        if (at >= trackEnd) return false;
        const unsigned char b = file[at++];
        value = (value << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) return true;
      }
      return false;
    };
    std::uint64_t tick = 0, value = 0;
    unsigned char running = 0;
    bool ended = false;
    while (!ended) {
      if (!quantity(value) || at >= trackEnd) return std::nullopt;
      tick += value;
      unsigned char status = file[at];
      // A byte without the high bit is already the first data byte of an event that repeats the
      // last channel status, so at stays on it.
      if (status & 0x80) {
        ++at;
      } else if (running == 0) {
        return std::nullopt;
      } else {
        status = running;
      }
      if (status == 0xFF) {
        if (at >= trackEnd) return std::nullopt;
        const unsigned char type = file[at++];
        if (!quantity(value) || value > trackEnd - at) return std::nullopt;
        // Keyed by the absolute tick, so changes from different tracks fall into time order; at
        // the same tick the one read last wins.
        if (type == 0x51 && value == 3) tempos[tick] = be(at, 3);
        // Only this event ends a track. One that runs out of bytes without it is refused by the
        // check at the top of the loop.
        if (type == 0x2F) ended = true;
        at += static_cast<std::size_t>(value);
        running = 0;
      } else if (status == 0xF0 || status == 0xF7) {
        if (!quantity(value) || value > trackEnd - at) return std::nullopt;
        at += static_cast<std::size_t>(value);
        running = 0;
      } else if (status >= 0xF0) {
        return std::nullopt;
      } else {
        // Statuses 0xC0 to 0xDF carry one data byte, the other channel messages two: 0xC3 & 0xE0
        // is 0xC0, while 0x93 & 0xE0 is 0x80.
        const std::size_t data = (status & 0xE0) == 0xC0 ? 1 : 2;  // program change, channel pressure
        if (trackEnd - at < data) return std::nullopt;
        for (std::size_t i = 0; i < data; ++i) {
          if (file[at + i] & 0x80) return std::nullopt;
        }
        at += data;
        running = status;
      }
    }
    end = std::max(end, tick);
    at = trackEnd;
    ++tracksRead;
  }

  if (division & 0x8000) {  // SMPTE: frames per second and ticks per frame
    // The high byte holds the frame rate as a negative number. A division of 0xE728 is -25 and 40,
    // so 25 * 40 = 1000 ticks a second, and 5000 ticks last 5 seconds.
    const int framesPerSecond = -static_cast<std::int8_t>(division >> 8);
    const std::uint32_t ticksPerFrame = division & 0xFF;
    if (framesPerSecond <= 0 || ticksPerFrame == 0) return std::nullopt;
    return static_cast<double>(end) / (framesPerSecond * ticksPerFrame);
  }
  double seconds = 0;
  std::uint64_t tick = 0;
  // Until the first change a quarter note lasts half a second, the MIDI default. With division
  // 480, a change to 250000 at tick 960 and the end at 1920, the first half takes 1 second and the
  // second 0.5, together 1.5.
  std::uint32_t tempo = 500000;
  for (const auto& [change, micros] : tempos) {
    // Changes at or after the end add no time, and stopping here keeps end - tick from going below
    // zero.
    if (change >= end) break;
    seconds += static_cast<double>(change - tick) * tempo / division / 1e6;
    tick = change;
    tempo = micros;
  }
  return seconds + static_cast<double>(end - tick) * tempo / division / 1e6;
}

// A device is open exactly while music is not null. The audio is opened for it and closed with it,
// so no sound device is held between tunes.
struct SdlMediaCommands::State {
  std::string soundFont;
  bool audioOpen = false;
  // The one open device.
  std::string alias;
  Mix_Music* music = nullptr;
  std::vector<unsigned char> musicBytes;  // the file, kept while music is loaded from it
  // Play was sent since the open or the last seek: the music plays, or has
  // played to its end and stays there.
  bool started = false;
  // How long the tune plays, in output frames, and how many frames the mixer
  // has made since the last play. FluidSynth keeps the stream going for a few
  // seconds of release after the last event; the tune itself has ended, and
  // the mode says so, once its length has been played out.
  std::uint64_t tuneFrames = 0;
  // Atomic because the audio thread adds to it while Playing and Play use it from the caller's
  // thread. Relaxed order is enough, as no other data is passed along with the count.
  std::atomic<std::uint64_t> playedFrames{0};
  int frameBytes = 4;
  int frequency_ = MIX_DEFAULT_FREQUENCY;

  ~State() {
    // The music goes before the mixer it was loaded with.
    CloseDevice();
    CloseAudio();
  }

  std::uint32_t OpenAudio() {
    if (audioOpen) return MediaOk;
    // FluidSynth, and nothing else, plays the MIDI files.
    SDL_SetHint("SDL_MIXER_DISABLE_TIMIDITY", "1");
    SDL_SetHint("SDL_MIXER_DISABLE_NATIVEMIDI", "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return MediaCannotLoadDriver;
    Mix_SetSoundFonts(soundFont.c_str());
    // Mix_Init returns the decoders it has, so the MIDI bit is tested. If either step fails no
    // device is open, which is why this path has no Mix_CloseAudio.
    if ((Mix_Init(MIX_INIT_MID) & MIX_INIT_MID) == 0 ||
        Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS, 2048) != 0) {
      Mix_Quit();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return MediaCannotLoadDriver;
    }
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    // Another decoder could also have provided MIDI support, so FluidSynth is asked for by name.
    // The actual output format is queried too, as the frame count and the tune's length depend on
    // it.
    if (!Mix_HasMusicDecoder("FLUIDSYNTH") || Mix_QuerySpec(&frequency, &format, &channels) == 0) {
      Mix_CloseAudio();
      Mix_Quit();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return MediaCannotLoadDriver;
    }
    frequency_ = frequency;
    frameBytes = channels * static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8);
    // Registered last, since the callback reads frameBytes on the audio thread. For 16-bit stereo
    // that is 2 * 16 / 8 = 4 bytes, so a buffer of 8192 bytes counts as 2048 frames.
    Mix_SetPostMix(&State::CountFrames, this);
    audioOpen = true;
    return MediaOk;
  }

  // Runs on the audio thread after each buffer has been mixed.
  static void SDLCALL CountFrames(void* self, Uint8*, int bytes) {
    State& state = *static_cast<State*>(self);
    if (state.frameBytes > 0 && bytes > 0) {
      state.playedFrames.fetch_add(static_cast<std::uint64_t>(bytes / state.frameBytes), std::memory_order_relaxed);
    }
  }

  void CloseAudio() {
    if (!audioOpen) return;
    // Taken out first, so the audio thread no longer calls into this object while the audio is
    // closed.
    Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioOpen = false;
  }

  void CloseDevice() {
    if (music == nullptr) return;
    Mix_HaltMusic();
    Mix_FreeMusic(music);
    music = nullptr;
    // Freed only after Mix_FreeMusic, because the music reads from these bytes and holds no copy.
    musicBytes.clear();
    musicBytes.shrink_to_fit();
    alias.clear();
    started = false;
  }

  std::uint32_t Open(const std::string& path, const std::string& name) {
    if (SameWord(name, "all")) return MediaCannotUseAll;
    // One device at a time: the same alias again is a duplicate, and another name is told that the
    // device is in use.
    if (music != nullptr) return SameWord(name, alias) ? MediaDuplicateAlias : MediaDeviceOpen;
    if (path.empty()) return MediaFilenameRequired;
    bool found = false;
    std::optional<std::vector<unsigned char>> bytes = ReadWholeFile(path, found);
    if (!found) return MediaFileNotFound;
    // A file too large, read short or not well-formed MIDI ends in the same error, before the
    // audio has been touched.
    const std::optional<double> seconds = bytes ? MidiFileSeconds(*bytes) : std::nullopt;
    if (!seconds) return MediaInvalidFile;
    if (const std::uint32_t error = OpenAudio(); error != MediaOk) return error;
    musicBytes = std::move(*bytes);
    // The last argument hands the SDL_RWops to the mixer, which closes it also when loading fails.
    // It only points into musicBytes, so the vector must not change while the music exists.
    music = Mix_LoadMUSType_RW(SDL_RWFromConstMem(musicBytes.data(), static_cast<int>(musicBytes.size())), MUS_MID, 1);
    if (music == nullptr) {
      musicBytes.clear();
      CloseAudio();  // a failed open leaves no device behind
      return MediaInvalidFile;
    }
    alias = name;
    started = false;
    // Rounded to the nearest frame: 1.5 seconds at 44100 Hz are 66150 frames.
    tuneFrames = static_cast<std::uint64_t>(*seconds * frequency_ + 0.5);
    return MediaOk;
  }

  bool Playing() const {
    return started && Mix_PlayingMusic() != 0 && playedFrames.load(std::memory_order_relaxed) < tuneFrames;
  }

  std::uint32_t Play() {
    // At the end the position stays there: only a seek makes it play again.
    if (started) return MediaOk;
    if (Mix_PlayMusic(music, 1) != 0) return MediaHardware;
    // Reset after the start: a buffer mixed in between is not counted, so the
    // end is seen at most one buffer late, never early.
    playedFrames.store(0, std::memory_order_relaxed);
    started = true;
    return MediaOk;
  }

  std::uint32_t Seek() {
    // No position is set: with started cleared, the next Play starts the tune from its beginning.
    Mix_HaltMusic();  // also ends the release that may still sound after the tune
    started = false;
    return MediaOk;
  }

  std::uint32_t Close() {
    CloseDevice();
    CloseAudio();
    return MediaOk;
  }
};

SdlMediaCommands::SdlMediaCommands(std::string soundFont) : state_(std::make_unique<State>()) {
  state_->soundFont = std::move(soundFont);
}

SdlMediaCommands::~SdlMediaCommands() = default;

std::uint32_t SdlMediaCommands::Send(const char* command, char* reply, std::uint32_t replyLength) {
  if (command == nullptr) return MediaMissingCommandString;
  std::vector<Token> words;
  if (const std::uint32_t error = Split(command, words); error != MediaOk) return error;
  if (words.empty()) return MediaMissingCommandString;
  const std::string& verb = words[0].text;
  if (words[0].quoted) return MediaUnrecognizedCommand;
  State& state = *state_;

  // Handled before the device checks below, as it is the one command that works without an open
  // device. Its form is exactly four words: open FILE alias NAME.
  if (SameWord(verb, "open")) {
    if (words.size() < 2) return MediaFilenameRequired;
    if (words.size() < 4) return MediaMissingParameter;
    if (words.size() > 4 || words[2].quoted || !SameWord(words[2].text, "alias") || words[3].quoted) {
      return MediaUnrecognizedKeyword;
    }
    return state.Open(words[1].text, words[3].text);
  }

  const bool known = SameWord(verb, "play") || SameWord(verb, "status") || SameWord(verb, "seek") ||
                     SameWord(verb, "close");
  // Tested before the device name, so a misspelt verb is reported as such even when no device is
  // open.
  if (!known) return MediaUnrecognizedCommand;
  if (words.size() < 2) return MediaMissingDeviceName;
  if (words[1].quoted || state.music == nullptr || !SameWord(words[1].text, state.alias)) {
    return SameWord(words[1].text, "all") ? MediaCannotUseAll : MediaInvalidDeviceName;
  }
  // Compares the words after the device name with the expected ones. Two words are certain by now,
  // so the subtraction cannot wrap. "seek t to" has one of two and lacks a parameter; "play t now"
  // has one too many and is an unknown keyword.
  const auto rest = [&](std::initializer_list<const char*> expected) {
    if (words.size() - 2 < expected.size()) return MediaMissingParameter;
    if (words.size() - 2 > expected.size()) return MediaUnrecognizedKeyword;
    std::size_t i = 2;
    for (const char* word : expected) {
      if (words[i].quoted || !SameWord(words[i].text, word)) return MediaUnrecognizedKeyword;
      ++i;
    }
    return MediaOk;
  };

  if (SameWord(verb, "play")) {
    if (const std::uint32_t error = rest({}); error != MediaOk) return error;
    return state.Play();
  }
  if (SameWord(verb, "seek")) {
    if (const std::uint32_t error = rest({"to", "start"}); error != MediaOk) return error;
    return state.Seek();
  }
  if (SameWord(verb, "close")) {
    if (const std::uint32_t error = rest({}); error != MediaOk) return error;
    return state.Close();
  }
  // status NAME mode
  if (const std::uint32_t error = rest({"mode"}); error != MediaOk) return error;
  const std::string_view mode = state.Playing() ? "playing" : "stopped";
  if (reply == nullptr || replyLength == 0) return MediaOk;  // nothing asked for
  // The terminating zero needs room too: both answers have 7 letters, so 8 bytes are enough, and
  // with 7 nothing is written.
  if (mode.size() + 1 > replyLength) return MediaParamOverflow;
  std::memcpy(reply, mode.data(), mode.size());
  reply[mode.size()] = '\0';
  return MediaOk;
}

}  // namespace slidesaver::sdl
