#include "platform/sdl/SdlPlatform.h"

#include <SDL.h>

#include "platform/decode/PictureFileDecoder.h"
#include "platform/decode/PixelMemory.h"
#include "platform/posix/PosixServices.h"
#include "platform/posix/StopSignals.h"
#include "platform/sdl/SdlPlatformState.h"

namespace slidesaver::sdl {

void MakeSureOfUtf8CharacterType();  // SdlMessageBox.cpp

namespace {
std::string JoinedArguments(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}
}  // namespace

SdlPlatform::SdlPlatform(int argc, char** argv) : SdlPlatform(JoinedArguments(argc, argv)) {}

SdlPlatform::SdlPlatform(std::string argumentText)
    : PosixPlatform(std::move(argumentText), false), state_(std::make_unique<State>()) {
  // The stop signals are ours; the window is a plain borderless one that
  // minimises on nothing; other screen savers and power saving keep working;
  // the window surface is the X server's own (XShm), not a texture.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  MakeSureOfUtf8CharacterType();
}

SdlPlatform::~SdlPlatform() {
  DestroyShowWindow();
  state_->media.reset();  // before the media folders go: the music lets go of its file
  if (state_->videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

// --- The process ---

bool SdlPlatform::AcquireSingleInstance() {
  const std::string program = posix::SelfExecutablePath();
  if (program.empty()) return false;
  const std::string lockDir = posix::PrivateTempDir();
  // With no lasting private directory there is no place that only this user
  // can name, so no lock can be trusted: the run goes on without one (and
  // start-up then tells the user when it finds no directory at all).
  if (lockDir.empty()) return true;
  state_->instanceLock = std::make_unique<posix::InstanceLock>(lockDir, program);
  return state_->instanceLock->Acquired();
}

// The music beside the media folder, where the next start finds it.
std::string SdlPlatform::MusicDirectory(const std::string& mediaDir) { return DirectoryHolding(mediaDir); }

bool SdlPlatform::StopPending() { return PosixPlatform::StopPending() || state_->closeRequested; }

// --- Pictures ---

PictureRef SdlPlatform::LoadPicture(const std::string& path) {
  if (state_->frameLog == nullptr) return decode::DecodePictureFile(path, decode::PixelMemoryUse::Kept);
  const std::uint64_t start = State::Microseconds();
  PictureRef picture = decode::DecodePictureFile(path, decode::PixelMemoryUse::Kept);
  const std::uint64_t end = State::Microseconds();
  std::lock_guard lock(state_->decodeTimesMutex);
  state_->decodeTimes.emplace_back(start, end);
  return picture;
}

std::uint64_t SdlPlatform::PictureDecodingWorkBytes(const PictureHeader& header) {
  return decode::DecodingWorkBytes(header);
}
std::uint64_t SdlPlatform::KeptPictureBytes(std::uint64_t largestPicture) {
  return decode::KeptPixelMemoryBound(largestPicture);
}

// --- Cursor and clock ---

int SdlPlatform::ShowCursor(bool show) {
  state_->cursorCount += show ? 1 : -1;
  state_->ApplyCursor();
  return state_->cursorCount;
}

std::uint32_t SdlPlatform::GetTickCount() { return static_cast<std::uint32_t>(SDL_GetTicks()); }

// --- Media control ---

std::uint32_t SdlPlatform::SendMediaCommand(const char* command, char* reply, std::uint32_t replyLength) {
  if (!state_->media) state_->media = std::make_unique<music::SdlMediaCommands>();
  return state_->media->Send(command, reply, replyLength);
}

}  // namespace slidesaver::sdl
