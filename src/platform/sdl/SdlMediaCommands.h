// An interpreter of the media command texts the show sends, playing MIDI
// through SDL2_mixer (FluidSynth with the General MIDI soundfont).
//
// Understood: open "PATH" alias NAME, play NAME, status NAME mode,
// seek NAME to start, close NAME. Anything else answers with an error code.
#pragma once

#include <cstdint>
#include <memory>

namespace slidesaver::sdl {

class SdlMediaCommands {
 public:
  SdlMediaCommands();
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

}  // namespace slidesaver::sdl
