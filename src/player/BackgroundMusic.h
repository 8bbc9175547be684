// The show's music, sent as media command texts with the device alias "bgm".
#pragma once

#include <array>
#include <string>

#include "platform/Platform.h"

namespace slidesaver {

class BackgroundMusic {
 public:
  // musicName empty: no music, and no command is ever sent.
  BackgroundMusic(Platform& platform, std::string tempDir, std::string musicName);

  // Opens the music file and starts it.
  void Start();
  // Once per cycle: restarts the music from its beginning if it has stopped.
  void Check();
  // At the end of the show.
  void Close();

  // The open command for a music file, or empty when the name may not be
  // opened (not a plain file name, or holding a double quote).
  static std::string OpenCommand(const std::string& tempDir, const std::string& musicName);

 private:
  void Send(const char* command);

  Platform& platform_;
  std::string tempDir_;
  std::string musicName_;
  // The reply buffer: 512 characters, all NUL at first, handed over as 256.
  std::array<char, 512> MciReturn{};
};

}  // namespace slidesaver
