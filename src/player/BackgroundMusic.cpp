#include "player/BackgroundMusic.h"

#include <cstring>

#include "show/ShowData.h"

namespace slidesaver {

BackgroundMusic::BackgroundMusic(Platform& platform, std::string tempDir, std::string musicName)
    : platform_(platform), tempDir_(std::move(tempDir)), musicName_(std::move(musicName)) {}

std::string BackgroundMusic::OpenCommand(const std::string& tempDir, const std::string& musicName) {
  // The name comes from the show file: it must not reach outside the
  // temporary directory nor end the quoted path and add words of its own.
  if (!IsPlainFileName(musicName) || musicName.find('"') != std::string::npos) return {};
  return "open \"" + tempDir + musicName + "\" alias bgm";
}

void BackgroundMusic::Send(const char* command) {
  // Results are never looked at: a failed command leaves the show silent.
  platform_.SendMediaCommand(command, MciReturn.data(), 256);
}

void BackgroundMusic::Start() {
  if (musicName_.empty()) return;
  const std::string open = OpenCommand(tempDir_, musicName_);
  if (!open.empty()) Send(open.c_str());
  Send("play bgm");
}

void BackgroundMusic::Check() {
  if (musicName_.empty()) return;
  Send("status bgm mode");
  if (std::memcmp(MciReturn.data(), "stopped", 7) == 0) {
    Send("seek bgm to start");
    Send("play bgm");
  }
}

void BackgroundMusic::Close() {
  if (musicName_.empty()) return;
  Send("close bgm");
}

}  // namespace slidesaver
