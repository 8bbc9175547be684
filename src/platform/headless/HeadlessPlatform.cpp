/*
 * Runs a show without a screen, on a virtual clock. DoEvents drives it: each yield hands the due
 * script events to the InputSink given to CreateShowWindow, then moves the clock on by one tick.
 * Window requests, frames and media commands are appended to records, the latter two stamped with
 * that clock. File and picture calls pass straight to functions of the headless namespace.
 */
#include "platform/headless/HeadlessPlatform.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/Surface.h"
#include "platform/headless/HeadlessSystem.h"

namespace slidesaver {

// Assigned in the body because temporaryPath_ is declared before ownTempDir_: an initializer would
// read the directory's name before it is constructed.
HeadlessPlatform::HeadlessPlatform() : ownTempDir_(headless::MakeOwnDirectory()) { temporaryPath_ = ownTempDir_; }

HeadlessPlatform::~HeadlessPlatform() {
  if (!ownTempDir_.empty()) headless::RemoveOwnDirectory(ownTempDir_);
}

void HeadlessPlatform::ShowMessageBox(std::string_view text, std::string_view caption, MessageIcon icon) {
  messageBoxes_.push_back({std::string(text), std::string(caption), icon});
}

std::unique_ptr<ReadableFile> HeadlessPlatform::OpenForReading(const std::string& path) {
  return headless::OpenForReading(path);
}
bool HeadlessPlatform::FileExists(const std::string& path) { return headless::FileExists(path); }
bool HeadlessPlatform::RemoveFile(const std::string& path) { return headless::RemoveFile(path); }
bool HeadlessPlatform::WriteNewFileFrom(const std::string& path, std::uint64_t length, const ChunkSource& source) {
  return headless::WriteNewFileFrom(path, length, source);
}

// Directories are matched as text, so one set as "/a/" is not found as "/a".
std::optional<std::uint64_t> HeadlessPlatform::FreeSpace(const std::string& dir) {
  const auto it = freeSpace_.find(dir);
  if (it == freeSpace_.end()) return std::nullopt;
  return it->second;
}

bool HeadlessPlatform::StopPending() {
  if (stopPending_) return true;
  // Before the first yield the clock has not started: it stands at its start.
  const std::uint32_t start = clockStarted_ ? startTick_ : tick_;
  const std::uint32_t now = tick_ - start;
  // Scans every undelivered event, since the script is unsorted until the first yield. With the
  // clock at 100 before that yield, now is 0: a stop at 100 is pending, one at 105 is not.
  for (std::size_t i = nextEvent_; i < script_.size(); ++i) {
    if (script_[i].kind == EventKind::Stop && static_cast<std::uint32_t>(script_[i].tick - start) <= now) return true;
  }
  return false;
}

std::thread HeadlessPlatform::StartThread(std::function<void()> work) {
  unsigned left = threadStartsLeft_.load();
  // ~0u means no limit and is never counted down. After FailThreadStartsAfter(2), two starts take
  // the count to 0 and the third throws.
  while (left != ~0u) {
    if (left == 0) {
      ++threadStartsRefused_;
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread start refused");
    }
    // A failed exchange reloads left, so the zero check runs again and two threads cannot both
    // take the last start.
    if (threadStartsLeft_.compare_exchange_weak(left, left - 1)) break;
  }
  return std::thread(std::move(work));
}

void HeadlessPlatform::LowerThreadPriority() { headless::LowerThreadPriority(); }
void HeadlessPlatform::ReturnFreedMemory() { headless::ReturnFreedMemory(); }

PictureRef HeadlessPlatform::LoadPicture(const std::string& path) { return headless::LoadPicture(path); }
std::uint64_t HeadlessPlatform::PictureDecodingWorkBytes(const PictureHeader& header) {
  return headless::PictureDecodingWorkBytes(header);
}
std::uint64_t HeadlessPlatform::KeptPictureBytes(std::uint64_t largestPicture) {
  return headless::KeptPictureBytes(largestPicture);
}

// The sink is borrowed, not owned: it must stay alive until DestroyShowWindow clears the pointer.
void HeadlessPlatform::CreateShowWindow(InputSink& sink) {
  window_ = &sink;
  windowRequests_.push_back("create");
}

void HeadlessPlatform::DestroyShowWindow() {
  window_ = nullptr;
  windowRequests_.push_back("destroy");
}

void HeadlessPlatform::PlaceCanvas(int left, int top, int width, int height) {
  windowRequests_.push_back("place " + std::to_string(left) + " " + std::to_string(top) + " " +
                            std::to_string(width) + " " + std::to_string(height));
}

void HeadlessPlatform::SetWindowTopMost() {
  ++topMostRequests_;
  windowRequests_.push_back("topmost");
}

void HeadlessPlatform::PresentCanvas(Surface& canvas) {
  ++frameCount_;
  const SurfaceRect changed = canvas.TakeChanges();
  if (recordFrames_) {
    Frame frame{tick_, {}, canvas.Left(), canvas.Top(), changed};
    if (keepImages_) frame.image = canvas.Image();
    frames_.push_back(std::move(frame));
  }
  if (frameObserver_) frameObserver_(tick_, canvas);
}

void HeadlessPlatform::DoEvents(std::uint32_t) {
  ++yields_;
  if (!clockStarted_) {
    clockStarted_ = true;
    startTick_ = tick_;
    // Script ticks are measured on the wrapping clock from the first yield on.
    std::stable_sort(script_.begin(), script_.end(), [this](const InputEvent& a, const InputEvent& b) {
      // With a start of 0xFFFFFFFE, tick 1 lies 3 after it and sorts behind 0xFFFFFFFF, which lies
      // 1 after it.
      return static_cast<std::uint32_t>(a.tick - startTick_) < static_cast<std::uint32_t>(b.tick - startTick_);
    });
  }
  const std::uint32_t now = tick_ - startTick_;
  while (nextEvent_ < script_.size() && static_cast<std::uint32_t>(script_[nextEvent_].tick - startTick_) <= now) {
    // Copied and stepped past before the sink is called: a handler that adds input may reallocate
    // script_, and one that yields again must not get the same event twice.
    const InputEvent event = script_[nextEvent_++];
    if (event.kind == EventKind::MouseMove || event.kind == EventKind::MouseDown) cursor_ = event.where;
    if (window_ == nullptr) continue;  // no window: the event goes nowhere
    switch (event.kind) {
      case EventKind::KeyDown: window_->KeyDown(); break;
      case EventKind::MouseDown: window_->MouseDown(event.where); break;
      case EventKind::MouseMove: window_->MouseMove(event.where); break;
      case EventKind::Stop: window_->StopRequested(); break;
    }
  }
  if (stopPending_ && window_ != nullptr) window_->StopRequested();
  // Moved last, so handlers still see the tick at which their event came due.
  tick_ += 1;
}

std::uint32_t HeadlessPlatform::SendMediaCommand(const char* command, char* reply, std::uint32_t replyLength) {
  std::uint32_t result = 0;
  if (mediaResponder_) result = mediaResponder_(command, reply, replyLength);
  // strnlen keeps the read inside the buffer when the reply has no terminator. Without a
  // responder, the record holds whatever text the caller left there.
  mediaCommands_.push_back(
      {command, replyLength, result, std::string(reply, strnlen(reply, replyLength)), tick_});
  return result;
}

}  // namespace slidesaver
