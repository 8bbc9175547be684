#include "platform/music/SdlMediaCommands.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "show/MidiFile.h"

namespace slidesaver::music {
namespace {

// Music files are read whole; anything larger is not a tune.
constexpr Sint64 kLargestMusicFile = 64 * 1024 * 1024;

struct Token {
  std::string text;
  bool quoted = false;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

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
    if (at == text.size()) return MediaOk;
    Token token;
    if (text[at] == '"') {
      const std::size_t close = text.find('"', at + 1);
      if (close == std::string_view::npos) return MediaNoClosingQuote;
      token.text = std::string(text.substr(at + 1, close - at - 1));
      token.quoted = true;
      at = close + 1;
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

std::optional<std::vector<unsigned char>> ReadWholeFile(const std::string& path, bool& found) {
  SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
  found = file != nullptr;
  if (file == nullptr) return std::nullopt;
  const Sint64 size = SDL_RWsize(file);
  std::optional<std::vector<unsigned char>> bytes;
  if (size >= 0 && size <= kLargestMusicFile) {
    bytes.emplace(static_cast<std::size_t>(size));
    if (size > 0 && SDL_RWread(file, bytes->data(), 1, bytes->size()) != bytes->size()) bytes.reset();
  }
  SDL_RWclose(file);
  return bytes;
}

// FluidSynth decodes a SoundFont's samples in an OpenMP parallel region, which
// by default starts a thread per core (kept for the life of the process); if
// one cannot start, the OpenMP runtime ends the process on the spot. One
// thread, the caller's, does: the runtime reads its environment when it is
// loaded, so only its own call can still set this. The setting holds for
// the calling thread, which is the one that loads the music.
void KeepOpenMpToTheCallingThread() {
  using SetNumThreads = void (*)(int);
  if (void* symbol = ::dlsym(RTLD_DEFAULT, "omp_set_num_threads")) {
    reinterpret_cast<SetNumThreads>(symbol)(1);
  }
}

}  // namespace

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
  std::atomic<std::uint64_t> playedFrames{0};
  int frameBytes = 4;
  int frequency_ = MIX_DEFAULT_FREQUENCY;

  ~State() {
    CloseDevice();
    CloseAudio();
  }

  std::uint32_t OpenAudio() {
    if (audioOpen) return MediaOk;
    // The stop signals are the platform's (the audio subsystem brings up SDL's events).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // FluidSynth, and nothing else, plays the MIDI files.
    SDL_SetHint("SDL_MIXER_DISABLE_TIMIDITY", "1");
    SDL_SetHint("SDL_MIXER_DISABLE_NATIVEMIDI", "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return MediaCannotLoadDriver;
    Mix_SetSoundFonts(soundFont.c_str());
    if ((Mix_Init(MIX_INIT_MID) & MIX_INIT_MID) == 0 ||
        Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS, 2048) != 0) {
      Mix_Quit();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return MediaCannotLoadDriver;
    }
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_HasMusicDecoder("FLUIDSYNTH") || Mix_QuerySpec(&frequency, &format, &channels) == 0) {
      Mix_CloseAudio();
      Mix_Quit();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return MediaCannotLoadDriver;
    }
    frequency_ = frequency;
    frameBytes = channels * static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8);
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
    musicBytes.clear();
    musicBytes.shrink_to_fit();
    alias.clear();
    started = false;
  }

  std::uint32_t Open(const std::string& path, const std::string& name) {
    if (SameWord(name, "all")) return MediaCannotUseAll;
    if (music != nullptr) return SameWord(name, alias) ? MediaDuplicateAlias : MediaDeviceOpen;
    if (path.empty()) return MediaFilenameRequired;
    bool found = false;
    std::optional<std::vector<unsigned char>> bytes = ReadWholeFile(path, found);
    if (!found) return MediaFileNotFound;
    // FluidSynth is handed the tune with every status byte written out.
    std::vector<unsigned char> tune = bytes ? MidiWithEveryStatus(*bytes) : std::vector<unsigned char>{};
    const std::optional<double> seconds = MidiFileSeconds(tune);
    if (!seconds) return MediaInvalidFile;
    if (const std::uint32_t error = OpenAudio(); error != MediaOk) return error;
    musicBytes = std::move(tune);
    KeepOpenMpToTheCallingThread();
    music = Mix_LoadMUSType_RW(SDL_RWFromConstMem(musicBytes.data(), static_cast<int>(musicBytes.size())), MUS_MID, 1);
    if (music == nullptr) {
      musicBytes.clear();
      CloseAudio();  // a failed open leaves no device behind
      return MediaInvalidFile;
    }
    alias = name;
    started = false;
    tuneFrames = static_cast<std::uint64_t>(*seconds * frequency_ + 0.5);
    return MediaOk;
  }

  bool Playing() const {
    return started && Mix_PlayingMusic() != 0 && playedFrames.load(std::memory_order_relaxed) < tuneFrames;
  }

  std::uint32_t Play() {
    // At the end the position stays there: only a seek makes it play again.
    if (started) return MediaOk;
    Mix_VolumeMusic(kMusicVolume);
    if (Mix_PlayMusic(music, 1) != 0) return MediaHardware;
    // Reset after the start: a buffer mixed in between is not counted, so the
    // end is seen at most one buffer late, never early.
    playedFrames.store(0, std::memory_order_relaxed);
    started = true;
    return MediaOk;
  }

  std::uint32_t Seek() {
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
  if (!known) return MediaUnrecognizedCommand;
  if (words.size() < 2) return MediaMissingDeviceName;
  if (words[1].quoted || state.music == nullptr || !SameWord(words[1].text, state.alias)) {
    return SameWord(words[1].text, "all") ? MediaCannotUseAll : MediaInvalidDeviceName;
  }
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
  if (mode.size() + 1 > replyLength) return MediaParamOverflow;
  std::memcpy(reply, mode.data(), mode.size());
  reply[mode.size()] = '\0';
  return MediaOk;
}

}  // namespace slidesaver::music
