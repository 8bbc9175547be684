// The media command texts of the show, played on Linux: MIDI through
// SDL2_mixer, synthesised by FluidSynth with the General MIDI soundfont.
//
// Implemented features:
//  [X] open "PATH" alias NAME   a standard MIDI file (read whole and checked to its end by
//                               the shared reader, show/MidiFile.h); FluidSynth is handed a copy
//                               made in memory with every status byte written out (it stops
//                               reading a track at running status after a meta event); the
//                               audio device is opened here, on the first open
//  [X] play NAME                from the current position, once, returns at once
//  [X] status NAME mode         "playing" or "stopped"
//  [X] seek NAME to start       stops and moves back to the beginning
//  [X] close NAME               stops and releases the file and, with the last one, the audio device
//  [ ] device types, other formats than MIDI, time formats, notify/wait, pause
// Keywords and aliases are matched without regard to case. One device is open
// at a time (SDL_mixer has one music stream). Only status writes a reply; a
// failed command answers with an error code and leaves the buffer as it was.
// The mode turns to "stopped" once the tune's own length has been played out,
// though FluidSynth may still be sounding the last notes' release. Every play
// sounds at kMusicVolume. FluidSynth loads its SoundFont on the thread that
// opens, with no OpenMP threads of its own (a thread that could not start
// would end the process from inside the OpenMP runtime).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace slidesaver::music {

// The error codes, numbered like the Windows media control interface's.
enum MediaError : std::uint32_t {
  MediaOk = 0,
  MediaUnrecognizedKeyword = 256 + 3,
  MediaUnrecognizedCommand = 256 + 5,
  MediaHardware = 256 + 6,
  MediaInvalidDeviceName = 256 + 7,
  MediaDeviceOpen = 256 + 9,
  MediaCannotLoadDriver = 256 + 10,
  MediaMissingCommandString = 256 + 11,
  MediaParamOverflow = 256 + 12,
  MediaMissingParameter = 256 + 17,
  MediaFileNotFound = 256 + 19,
  MediaCannotUseAll = 256 + 23,
  MediaDuplicateAlias = 256 + 33,
  MediaMissingDeviceName = 256 + 36,
  MediaNoClosingQuote = 256 + 38,
  MediaInvalidFile = 256 + 40,
  MediaFilenameRequired = 256 + 48,
};

// Where the General MIDI soundfont of Debian's fluid-soundfont-gm lives.
inline constexpr const char* kGeneralMidiSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// The music volume (of MIX_MAX_VOLUME, 128) of every play. SDL_mixer drives
// FluidSynth at a gain of 1.2 * volume / 128: at the full volume (gain 1.2)
// real tunes clip on up to a fifth of their samples, and even at FluidSynth's
// own default gain of 0.2 (volume 21) the loudest of Debian's MIDI tunes
// clip here and there. At 10 (gain 0.094) the loudest of them peaks 0.9 dB
// below full scale.
inline constexpr int kMusicVolume = 10;

class SdlMediaCommands {
 public:
  // soundFont: the SoundFont FluidSynth plays the MIDI files with.
  explicit SdlMediaCommands(std::string soundFont = kGeneralMidiSoundFont);
  ~SdlMediaCommands();
  SdlMediaCommands(const SdlMediaCommands&) = delete;
  SdlMediaCommands& operator=(const SdlMediaCommands&) = delete;

  // mciSendStringA's contract: 0 on success, an error code otherwise; the
  // reply (if any) goes into reply, at most replyLength bytes with its NUL.
  std::uint32_t Send(const char* command, char* reply, std::uint32_t replyLength);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace slidesaver::music
