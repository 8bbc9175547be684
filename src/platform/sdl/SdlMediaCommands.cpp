#include "platform/sdl/SdlMediaCommands.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstring>
#include <string_view>
#include <vector>

namespace slidesaver::sdl {
namespace {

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

// A standard MIDI file: the header chunk and at least one whole track chunk's header.
bool LooksLikeMidi(SDL_RWops* file) {
  unsigned char head[22];
  const Sint64 size = SDL_RWsize(file);
  if (size < static_cast<Sint64>(sizeof head) || SDL_RWread(file, head, 1, sizeof head) != sizeof head) return false;
  SDL_RWseek(file, 0, RW_SEEK_SET);
  auto be32 = [&](int at) {
    return (std::uint32_t{head[at]} << 24) | (std::uint32_t{head[at + 1]} << 16) | (std::uint32_t{head[at + 2]} << 8) |
           head[at + 3];
  };
  const unsigned format = (head[8] << 8) | head[9];
  const unsigned tracks = (head[10] << 8) | head[11];
  const unsigned division = (head[12] << 8) | head[13];
  return std::memcmp(head, "MThd", 4) == 0 && be32(4) == 6 && format <= 2 && tracks >= 1 && division != 0 &&
         std::memcmp(head + 14, "MTrk", 4) == 0 && be32(18) <= static_cast<std::uint64_t>(size) - 22;
}

}  // namespace

struct SdlMediaCommands::State {
  std::string soundFont;
  bool audioOpen = false;
  // The one open device.
  std::string alias;
  Mix_Music* music = nullptr;
  // Play was sent since the open or the last seek: the music plays, or has
  // played to its end and stays there.
  bool started = false;

  ~State() {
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
    if ((Mix_Init(MIX_INIT_MID) & MIX_INIT_MID) == 0 ||
        Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS, 2048) != 0) {
      Mix_Quit();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return MediaCannotLoadDriver;
    }
    if (!Mix_HasMusicDecoder("FLUIDSYNTH")) {
      Mix_CloseAudio();
      Mix_Quit();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return MediaCannotLoadDriver;
    }
    audioOpen = true;
    return MediaOk;
  }

  void CloseAudio() {
    if (!audioOpen) return;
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
    alias.clear();
    started = false;
  }

  std::uint32_t Open(const std::string& path, const std::string& name) {
    if (SameWord(name, "all")) return MediaCannotUseAll;
    if (music != nullptr) return SameWord(name, alias) ? MediaDuplicateAlias : MediaDeviceOpen;
    if (path.empty()) return MediaFilenameRequired;
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (file == nullptr) return MediaFileNotFound;
    if (!LooksLikeMidi(file)) {
      SDL_RWclose(file);
      return MediaInvalidFile;
    }
    if (const std::uint32_t error = OpenAudio(); error != MediaOk) {
      SDL_RWclose(file);
      return error;
    }
    music = Mix_LoadMUSType_RW(file, MUS_MID, 1);  // closes the file
    if (music == nullptr) {
      CloseAudio();  // a failed open leaves no device behind
      return MediaInvalidFile;
    }
    alias = name;
    started = false;
    return MediaOk;
  }

  bool Playing() const { return started && Mix_PlayingMusic() != 0; }

  std::uint32_t Play() {
    // At the end the position stays there: only a seek makes it play again.
    if (started) return MediaOk;
    if (Mix_PlayMusic(music, 1) != 0) return MediaHardware;
    started = true;
    return MediaOk;
  }

  std::uint32_t Seek() {
    if (Playing()) Mix_HaltMusic();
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

}  // namespace slidesaver::sdl
