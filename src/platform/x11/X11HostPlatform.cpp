/*
 * Adapts the show's platform calls to one window that another process owns. CreateShowWindow opens
 * it and only then records the sink; from there DoEvents pumps events and turns a stop signal or a
 * vanished window into StopRequested. Presenting and repainting go to the window object, while
 * cursor, placement and stacking calls send nothing to X. DestroyShowWindow closes the window,
 * drops the sink and writes out the collected frame times.
 */
#include "platform/x11/X11HostPlatform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/ShowFailure.h"
#include "platform/decode/PictureFileDecoder.h"
#include "platform/decode/PixelMemory.h"
#include "platform/posix/PosixServices.h"
#include "platform/posix/StopSignals.h"
#include "platform/music/SdlMediaCommands.h"
#include "platform/x11/X11HostWindow.h"

namespace slidesaver::x11 {

X11HostPlatform::X11HostPlatform(std::string argumentText, HostWindowRequest request)
    : PosixPlatform(std::move(argumentText), true), window_(std::make_unique<X11HostWindow>(request)) {}

X11HostPlatform::~X11HostPlatform() {
  DestroyShowWindow();
  media_.reset();  // before the media folders go: the music lets go of its file
}

bool X11HostPlatform::AcquireSingleInstance() { return true; }

// The music goes with the player's folder: players here start and end side
// by side all the time.
std::string X11HostPlatform::MusicDirectory(const std::string& mediaDir) { return mediaDir; }

void X11HostPlatform::ShowMessageBox(std::string_view text, std::string_view caption, MessageIcon) {
  if (posix::StopSignalled()) return;
  std::fprintf(stderr, "slidesaver: %.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data());
}

PictureRef X11HostPlatform::LoadPicture(const std::string& path) {
  return decode::DecodePictureFile(path, decode::PixelMemoryUse::Kept);
}
std::uint64_t X11HostPlatform::PictureDecodingWorkBytes(const PictureHeader& header) {
  return decode::DecodingWorkBytes(header);
}
std::uint64_t X11HostPlatform::KeptPictureBytes(std::uint64_t largestPicture) {
  return decode::KeptPixelMemoryBound(largestPicture);
}

void X11HostPlatform::CreateShowWindow(InputSink& sink) {
  try {
    window_->Open();
  } catch (const ShowFailure& failure) {
    // No window, so no show and no error box: the host's log says why.
    std::fprintf(stderr, "slidesaver: %s\n", failure.Description().c_str());
    // Thrown on before sink_ is set, so a later DoEvents leaves the unopened window alone.
    throw;
  }
  sink_ = &sink;
}

// Runs again from the destructor after a normal end: Close returns at once when nothing is open,
// and the emptied presentTimes_ keeps the second call from truncating the log.
void X11HostPlatform::DestroyShowWindow() {
  window_->Close();
  sink_ = nullptr;
  if (frameLog_ != nullptr && !presentTimes_.empty()) {
    if (std::FILE* out = std::fopen(frameLog_, "w")) {
      for (const std::uint64_t t : presentTimes_) std::fprintf(out, "%llu\n", static_cast<unsigned long long>(t));
      std::fclose(out);
    }
    presentTimes_.clear();
  }
}

ScreenSize X11HostPlatform::GetScreenSize() { return window_->Size(); }

void X11HostPlatform::PlaceCanvas(int, int, int, int) {
  // The canvas is centred in the window's size at every make-visible.
}

void X11HostPlatform::ShowWindow() { window_->RepaintAll(); }
void X11HostPlatform::RedrawWindow() { window_->RepaintAll(); }
void X11HostPlatform::SetWindowTopMost() {}
void X11HostPlatform::PresentCanvas(Surface& canvas) {
  window_->Present(canvas);
  if (frameLog_ != nullptr) {
    presentTimes_.push_back(static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                           std::chrono::steady_clock::now().time_since_epoch())
                                                           .count()));
  }
}

void X11HostPlatform::DoEvents(std::uint32_t idleWaitLimit) {
  const std::uint32_t waitMs = std::max<std::uint32_t>(1, idleWaitLimit);
  if (sink_ != nullptr && !posix::StopSignalled()) window_->DoEvents(waitMs, posix::WakeFd());
  posix::DrainWake();
  // Tested after the pump, so a destruction handled in this very call already stops the show.
  if ((posix::StopSignalled() || window_->Gone()) && sink_ != nullptr) sink_->StopRequested();
}

int X11HostPlatform::ShowCursor(bool show) {
  // From 0 the first hide answers -1, which ends the caller's hiding loop, and the first show
  // after it answers 0, which ends the restoring one.
  cursorCount_ += show ? 1 : -1;
  return cursorCount_;
}

// A constant place means that a comparison with the starting position finds no movement.
Point X11HostPlatform::GetCursorPos() { return Point{0, 0}; }

std::uint32_t X11HostPlatform::GetTickCount() { return posix::MillisecondTicks(); }

std::uint32_t X11HostPlatform::SendMediaCommand(const char* command, char* reply, std::uint32_t replyLength) {
  // The reply stays untouched here, so a caller polling for "stopped" in its zeroed buffer does
  // not find it. A silent player never creates media_.
  if (!window_->PlaysMusic()) return 1;  // silent: as without a media device
  if (!media_) media_ = std::make_unique<music::SdlMediaCommands>();
  return media_->Send(command, reply, replyLength);
}

}  // namespace slidesaver::x11
