// A platform that does nothing, for driving the core without a window: it
// counts make-visibles and its clock moves a fixed step at every reading.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/Platform.h"

namespace slidesaver::testing {

// Queries answer with empty, null, zero or false, and actions return at once.
// AcquireSingleInstance is the exception, answering true.
class NullPlatform : public Platform {
 public:
  explicit NullPlatform(std::uint32_t tickStep) : tickStep_(tickStep) {}

  std::string ArgumentText() override { return {}; }
  std::string ProgramDirectory() override { return {}; }
  std::string ProgramFileName() override { return {}; }
  char PathSeparator() const override { return '/'; }
  bool AcquireSingleInstance() override { return true; }
  std::string TemporaryPath() override { return {}; }
  void ShowMessageBox(std::string_view, std::string_view, MessageIcon) override {}
  std::unique_ptr<ReadableFile> OpenForReading(const std::string&) override { return nullptr; }
  bool FileExists(const std::string&) override { return false; }
  bool RemoveFile(const std::string&) override { return false; }
  // The chunk source is never called, so a caller sees a failed write with none of its data
  // consumed.
  bool WriteNewFileFrom(const std::string&, std::uint64_t, const ChunkSource&) override { return false; }
  PictureRef LoadPicture(const std::string&) override { return nullptr; }
  void CreateShowWindow(InputSink&) override {}
  void DestroyShowWindow() override {}
  ScreenSize GetScreenSize() override { return {}; }
  void PlaceCanvas(int, int, int, int) override {}
  void ShowWindow() override {}
  void RedrawWindow() override {}
  void SetWindowTopMost() override {}
  // The surface is not looked at: a test learns how many times a canvas was presented, not what
  // was on it.
  void PresentCanvas(Surface&) override { ++presented; }
  void DoEvents(std::uint32_t) override {}
  int ShowCursor(bool) override { return 0; }
  Point GetCursorPos() override { return {}; }
  // Steps before returning, so with a step of 5 the first readings are 5, 10 and 15. The sum wraps
  // to small values past the 32-bit range, and a step of 0 leaves the clock standing still.
  std::uint32_t GetTickCount() override { return tick += tickStep_; }
  // Leaves the reply buffer untouched, so whatever the caller put there is what it reads back.
  std::uint32_t SendMediaCommand(const char*, char*, std::uint32_t) override { return 0; }

  // Public so that a test can choose the starting time as well as read it.
  std::uint32_t tick = 0;
  long presented = 0;

 private:
  std::uint32_t tickStep_;
};

}  // namespace slidesaver::testing
