// An in-process platform for tests and for rendering shows to images.
//
// Implemented features:
//  [X] Clock: a virtual 32-bit tick counter with a settable start; every yield
//      advances it by exactly 1 ms and nothing else moves it
//  [X] Screen: settable size (1024 x 768 by default), cursor at a settable point
//  [X] Input: a script of key downs, button downs, mouse moves and stop
//      requests, each delivered in the first yield at which the clock has
//      reached its tick; a stop at the starting tick (or RequestStop) is
//      pending for start-up before the window exists
//  [X] Records: every make-visible (tick and canvas image), media command and
//      reply, message box, cursor count, window request and top-most request
//  [X] Files: real files (POSIX, or the wide API on Windows), in a private
//      temporary directory of its own; a settable second (disk) directory and
//      settable free space
//  [X] Pictures: the decoder of the player built for the same system
//      (SDL2_image on Linux, WIC on Windows); decoding threads at a lower
//      priority; thread starts that can be made to fail
//  [X] Media commands: recorded, answered by a settable responder
//  [X] Single instance: settable
//  [X] Kept texts: in memory, settable, every keep recorded; the process's
//      start time settable (0 by default)
//  [ ] Window: nothing reaches a screen; the window's requests are recorded
//  [ ] Real time: no waiting and no sleeping; drawing and decoding take no
//      ticks, and a yield's wait limit changes nothing
//  [ ] Sound: media commands are answered by the responder; nothing plays
//  [ ] Top-most placement and the cursor: only counted
//  [ ] Signals: a stop comes only from the input script or RequestStop
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/Surface.h"

namespace slidesaver {

class HeadlessPlatform : public Platform {
 public:
  enum class EventKind { KeyDown, MouseDown, MouseMove, Stop };
  struct InputEvent {
    std::uint32_t tick;
    EventKind kind;
    Point where{};  // for MouseDown and MouseMove
  };
  struct Frame {
    std::uint32_t tick;
    Picture image;  // empty when images are not kept
    int left, top;
    SurfaceRect changed;  // what the canvas said it changed since the frame before
  };
  struct MessageBoxRecord {
    std::string text;
    std::string caption;
    MessageIcon icon;
  };
  struct KeptTextRecord {
    std::uint32_t tick;
    std::string name;
    std::string text;
  };
  struct MediaCommandRecord {
    std::string command;
    std::uint32_t replyLength;
    std::uint32_t result;
    std::string reply;  // the reply buffer's text after the call
    std::uint32_t tick;
  };
  // Answers a media command: the result, with the reply written into the buffer.
  using MediaResponder = std::function<std::uint32_t(const std::string& command, char* reply, std::uint32_t length)>;

  HeadlessPlatform();
  ~HeadlessPlatform() override;

  // --- Set-up ---
  void SetArgumentText(std::string text) { argumentText_ = std::move(text); }
  void SetProgramFile(std::string directory, std::string fileName) {
    programDirectory_ = std::move(directory);
    programFileName_ = std::move(fileName);
  }
  // The temporary path that the system reports; empty means the query fails.
  void SetTemporaryPath(std::string path) { temporaryPath_ = std::move(path); }
  // The disk-backed second directory (empty: none).
  void SetDiskTemporaryPath(std::string path) { diskTemporaryPath_ = std::move(path); }
  // The music's folder for pictures in mediaDir (others: mediaDir itself).
  void SetMusicDirectory(const std::string& mediaDir, std::string musicDir) {
    musicDirectories_[mediaDir] = std::move(musicDir);
  }
  // The free space reported for a directory (others: not known).
  void SetFreeSpace(const std::string& dir, std::uint64_t bytes) { freeSpace_[dir] = bytes; }
  void SetAnotherInstanceRunning(bool running) { anotherInstance_ = running; }
  // What an earlier run kept under name (ReadKeptText answers it).
  void SetKeptText(const std::string& name, std::string text) { keptTexts_[name] = std::move(text); }
  // The text kept under name now: set, or kept by the run; empty when none.
  std::string KeptText(const std::string& name) const {
    const auto found = keptTexts_.find(name);
    return found == keptTexts_.end() ? std::string() : found->second;
  }
  void SetProcessStartTime(std::int64_t millis) { processStartTime_ = millis; }
  void SetScreenSize(int width, int height) { screen_ = {width, height}; }
  void SetCursorPos(Point where) { cursor_ = where; }
  void SetTickCount(std::uint32_t tick) { tick_ = tick; }
  void SetCursorCount(int count) { cursorCount_ = count; }
  // The memory available now as the show sees it (0: not known, no limit).
  void SetAvailableMemory(std::uint64_t bytes) { availableMemory_ = bytes; }
  void SetDecodeThreads(unsigned threads) { decodeThreads_ = threads; }
  // Thread starts after the first `starts` fail as a system out of threads fails them.
  void FailThreadStartsAfter(unsigned starts) { threadStartsLeft_ = starts; }
  unsigned ThreadStartsRefused() const { return threadStartsRefused_; }
  void SetMediaResponder(MediaResponder responder) { mediaResponder_ = std::move(responder); }
  // Keep a copy of the canvas with every frame record (off for long runs).
  void SetKeepFrameImages(bool keep) { keepImages_ = keep; }
  // Keep no frame records at all, only their count, and no records of the
  // kept texts (for runs of any length).
  void SetRecordFrames(bool record) { recordFrames_ = record; }
  // Called at every make-visible with the tick and the canvas.
  void SetFrameObserver(std::function<void(std::uint32_t tick, const Surface& canvas)> observer) {
    frameObserver_ = std::move(observer);
  }
  void AddInput(InputEvent event) { script_.push_back(event); }
  void KeyAt(std::uint32_t tick) { AddInput({tick, EventKind::KeyDown, {}}); }
  void MouseDownAt(std::uint32_t tick, Point where) { AddInput({tick, EventKind::MouseDown, where}); }
  void MouseMoveAt(std::uint32_t tick, Point where) { AddInput({tick, EventKind::MouseMove, where}); }
  void StopAt(std::uint32_t tick) { AddInput({tick, EventKind::Stop, {}}); }
  // A stop request: pending from now on (StopPending), delivered at every
  // yield. Any thread may call it.
  void RequestStop() { stopPending_ = true; }

  // The private directory this platform made for its temporary files (ends in '/').
  const std::string& OwnTempDir() const { return ownTempDir_; }

  // --- Records ---
  const std::vector<Frame>& Frames() const { return frames_; }
  std::size_t FrameCount() const { return frameCount_; }
  const std::vector<MessageBoxRecord>& MessageBoxes() const { return messageBoxes_; }
  const std::vector<MediaCommandRecord>& MediaCommands() const { return mediaCommands_; }
  // Every KeepText, in order.
  const std::vector<KeptTextRecord>& Keeps() const { return keeps_; }
  // Everything the window was asked to do, in order ("create", "place 192 144 640 480",
  // "show", "redraw", "topmost", "destroy").
  const std::vector<std::string>& WindowRequests() const { return windowRequests_; }
  int CursorCount() const { return cursorCount_; }
  int TopMostRequests() const { return topMostRequests_; }
  std::uint64_t Yields() const { return yields_; }
  bool WindowExists() const { return window_ != nullptr; }
  void ClearFrames() { frames_.clear(); }

  // --- Platform ---
  std::string ArgumentText() override { return argumentText_; }
  std::string ProgramDirectory() override { return programDirectory_; }
  std::string ProgramFileName() override { return programFileName_; }
  char PathSeparator() const override { return '/'; }
  bool AcquireSingleInstance() override { return !anotherInstance_; }
  std::string TemporaryPath() override { return temporaryPath_; }
  std::string DiskTemporaryPath() override { return diskTemporaryPath_; }
  std::string MusicDirectory(const std::string& mediaDir) override {
    const auto found = musicDirectories_.find(mediaDir);
    return found == musicDirectories_.end() ? mediaDir : found->second;
  }
  std::optional<std::uint64_t> FreeSpace(const std::string& dir) override;
  // A RequestStop, or a scripted stop at the tick the clock stands at.
  bool StopPending() override;
  void ShowMessageBox(std::string_view text, std::string_view caption, MessageIcon icon) override;
  std::string ReadKeptText(const std::string& name) override { return KeptText(name); }
  void KeepText(const std::string& name, std::string_view text) override {
    keptTexts_[name] = text;
    if (recordFrames_) keeps_.push_back({tick_, name, std::string(text)});
  }
  std::int64_t ProcessStartTime() override { return processStartTime_; }

  std::unique_ptr<ReadableFile> OpenForReading(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  bool WriteNewFileFrom(const std::string& path, std::uint64_t length, const ChunkSource& source) override;

  PictureRef LoadPicture(const std::string& path) override;
  std::uint64_t PictureDecodingWorkBytes(const PictureHeader& header) override;
  std::uint64_t KeptPictureBytes(std::uint64_t largestPicture) override;
  std::uint64_t AvailableMemory() override { return availableMemory_; }
  unsigned DecodeThreads() override { return decodeThreads_; }
  std::thread StartThread(std::function<void()> work) override;
  void LowerThreadPriority() override;
  void ReturnFreedMemory() override;

  void CreateShowWindow(InputSink& sink) override;
  void DestroyShowWindow() override;
  ScreenSize GetScreenSize() override { return screen_; }
  void PlaceCanvas(int left, int top, int width, int height) override;
  void ShowWindow() override { windowRequests_.push_back("show"); }
  void RedrawWindow() override { windowRequests_.push_back("redraw"); }
  void SetWindowTopMost() override;
  void PresentCanvas(Surface& canvas) override;
  // The wait limit changes nothing here: every yield is 1 ms.
  void DoEvents(std::uint32_t idleWaitLimit) override;

  int ShowCursor(bool show) override { return show ? ++cursorCount_ : --cursorCount_; }
  Point GetCursorPos() override { return cursor_; }
  std::uint32_t GetTickCount() override { return tick_; }

  std::uint32_t SendMediaCommand(const char* command, char* reply, std::uint32_t replyLength) override;

 private:
  std::string argumentText_;
  std::string programDirectory_ = ".";
  std::string programFileName_ = "slidesaver.scr";
  std::string temporaryPath_;
  std::string diskTemporaryPath_;
  std::map<std::string, std::uint64_t> freeSpace_;
  std::map<std::string, std::string> musicDirectories_;
  std::string ownTempDir_;
  bool anotherInstance_ = false;
  std::map<std::string, std::string> keptTexts_;
  std::vector<KeptTextRecord> keeps_;
  std::int64_t processStartTime_ = 0;
  ScreenSize screen_{1024, 768};
  Point cursor_{};
  std::uint32_t tick_ = 0;
  std::uint32_t startTick_ = 0;
  bool clockStarted_ = false;
  int cursorCount_ = 0;
  std::uint64_t availableMemory_ = 0;
  unsigned decodeThreads_ = 0;
  std::atomic<unsigned> threadStartsLeft_{~0u};
  std::atomic<unsigned> threadStartsRefused_{0};
  int topMostRequests_ = 0;
  std::uint64_t yields_ = 0;
  bool keepImages_ = true;
  bool recordFrames_ = true;
  std::atomic<bool> stopPending_ = false;
  InputSink* window_ = nullptr;
  std::vector<InputEvent> script_;
  std::size_t nextEvent_ = 0;
  std::vector<Frame> frames_;
  std::size_t frameCount_ = 0;
  std::vector<MessageBoxRecord> messageBoxes_;
  std::vector<MediaCommandRecord> mediaCommands_;
  std::vector<std::string> windowRequests_;
  MediaResponder mediaResponder_;
  std::function<void(std::uint32_t, const Surface&)> frameObserver_;
};

}  // namespace slidesaver
