// The services that start-up, the player and the effects call. A backend
// (headless, sdl, win32) implements all of them; nothing above this interface
// knows which one runs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "platform/Picture.h"

namespace slidesaver {
struct PictureHeader;
}

namespace slidesaver {

class Surface;

enum class MessageIcon : int {
  Warning = 48,      // MB_ICONEXCLAMATION
  Information = 64,  // MB_ICONINFORMATION
};

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct ScreenSize {
  int Width = 0;
  int Height = 0;
};

// Receives the input events that a yield delivers. Positions are screen pixels.
class InputSink {
 public:
  virtual void KeyDown() = 0;
  virtual void MouseDown(Point where) = 0;
  virtual void MouseMove(Point where) = 0;
  // The system asks the show to end (a signal, the session closing).
  virtual void StopRequested() = 0;

 protected:
  ~InputSink() = default;
};

// Fills chunk with a new file's next chunk.size() bytes; false when it cannot.
using ChunkSource = std::function<bool(std::span<std::uint8_t> chunk)>;
constexpr std::size_t kFileChunk = std::size_t{1} << 20;

// A file opened for reading at byte offsets.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  virtual std::uint64_t Size() const = 0;
  // Reads exactly n bytes at offset; false when they cannot all be read.
  virtual bool ReadAt(std::uint64_t offset, void* destination, std::size_t n) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- The process ---
  // The command line's argument text: everything after the program's own name.
  virtual std::string ArgumentText() = 0;
  // The directory that holds the program file, as the system names it (it
  // ends in a separator only when it is a root).
  virtual std::string ProgramDirectory() = 0;
  // The program file's name with its extension, without directory.
  virtual std::string ProgramFileName() = 0;
  // The separator of this system's paths: '\\' on Windows, '/' elsewhere.
  virtual char PathSeparator() const = 0;
  // Claims the single-instance token for the life of the process. False when
  // another instance holds it or the test itself fails.
  virtual bool AcquireSingleInstance() = 0;
  // The temporary directory as the system reports it; empty when the query fails.
  virtual std::string TemporaryPath() = 0;
  // A second temporary directory of the user's, on disk, for media that do not
  // fit in the first (which may live in memory); empty when there is none.
  virtual std::string DiskTemporaryPath() { return {}; }
  // The folder the music goes in when the pictures go in mediaDir (a folder
  // that TemporaryPath or DiskTemporaryPath gave): one that outlasts the run,
  // where the music file stays and the next start replaces it, when the
  // pictures have a folder of this run's own; else mediaDir itself.
  virtual std::string MusicDirectory(const std::string& mediaDir) { return mediaDir; }
  // The bytes that may still be written in the file system of dir; nothing
  // when it cannot be told.
  virtual std::optional<std::uint64_t> FreeSpace(const std::string& /*dir*/) { return std::nullopt; }
  // True once the system has asked the program to end (a signal), also before
  // the show window exists; start-up looks at it between its steps. The
  // window's yields deliver the same request to their sink.
  virtual bool StopPending() { return false; }
  // The text that an earlier run on this machine kept under name (a plain
  // file name), exactly as kept; empty when nothing is kept under it or what
  // is there is not a file of the user's own. Outside input all the same: it
  // may hold anything.
  virtual std::string ReadKeptText(const std::string& /*name*/) { return {}; }
  // Keeps text under name for the runs that come after this one, in place of
  // what was kept there, whole or not at all. Where the system has no lasting
  // place of the user's own, nothing is kept.
  virtual void KeepText(const std::string& /*name*/, std::string_view /*text*/) {}
  // When this process started, in milliseconds of the calendar clock (since
  // 1970); 0 when it cannot be told.
  virtual std::int64_t ProcessStartTime() { return 0; }
  // A modal box with an OK button; returns when the user has closed it.
  // Texts are UTF-8.
  virtual void ShowMessageBox(std::string_view text, std::string_view caption, MessageIcon icon) = 0;

  // --- Files (paths and names are the show's bytes) ---
  virtual std::unique_ptr<ReadableFile> OpenForReading(const std::string& path) = 0;
  // True when any directory entry has that name (a dangling link included).
  virtual bool FileExists(const std::string& path) = 0;
  // Removes exactly that one entry, never following a link. False on failure.
  virtual bool RemoveFile(const std::string& path) = 0;
  // Creates a new file (never through an existing entry) holding exactly
  // length bytes, which source supplies in order a chunk at a time (a chunk
  // is at most kFileChunk bytes, so a file of any size is written in little
  // memory). False on failure (source's included), and then no file of that
  // name is left behind.
  virtual bool WriteNewFileFrom(const std::string& path, std::uint64_t length, const ChunkSource& source) = 0;
  // The same, holding exactly the bytes.
  bool WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    return WriteNewFileFrom(path, bytes.size(), [&](std::span<std::uint8_t> chunk) {
      std::copy_n(bytes.data() + done, chunk.size(), chunk.data());
      done += chunk.size();
      return true;
    });
  }

  // --- Pictures ---
  // Decodes a picture file at its natural size, keeping its transparency;
  // throws ShowFailure when it cannot or when its header is refused
  // (PictureRefusal: description from the decoder, source naming the
  // decoder). Called from several threads at once while the show starts.
  virtual PictureRef LoadPicture(const std::string& path) = 0;
  // What a decode of a picture with this (accepted) header takes at its
  // peak beside the picture's own pixels: the decoder's working copies and
  // buffers, in bytes.
  virtual std::uint64_t PictureDecodingWorkBytes(const PictureHeader&) { return 0; }
  // What the decoder keeps of released pictures for later decodes, in bytes,
  // when no picture is larger than largestPicture.
  virtual std::uint64_t KeptPictureBytes(std::uint64_t /*largestPicture*/) { return 0; }
  // The memory the system could hand out now (free and reclaimable), in
  // bytes; 0 when it is not known. The show keeps its pictures and surfaces
  // within half of it, so the rest of the system keeps room.
  virtual std::uint64_t AvailableMemory() { return 0; }
  // How many threads decode the pictures; 0: one per core.
  virtual unsigned DecodeThreads() { return 0; }
  // Starts a thread running work; throws std::system_error when it cannot.
  virtual std::thread StartThread(std::function<void()> work) { return std::thread(std::move(work)); }
  // Puts the calling thread below the show's own priority where the system
  // allows (decoding ahead while the show runs).
  virtual void LowerThreadPriority() {}
  // Gives memory freed by decoding back to the system where the allocator
  // keeps it (a large show's decoders free tens of MB at once). Called on
  // the show's own thread only, never on a decoding thread: the allocator's
  // trim is not made for threads that come and go around it.
  virtual void ReturnFreedMemory() {}

  // --- The show window ---
  // Creates the (not yet shown) window; input goes to sink until it is destroyed.
  virtual void CreateShowWindow(InputSink& sink) = 0;
  virtual void DestroyShowWindow() = 0;
  virtual ScreenSize GetScreenSize() = 0;
  // The canvas's place in the window (window pixels are screen pixels).
  virtual void PlaceCanvas(int left, int top, int width, int height) = 0;
  virtual void ShowWindow() = 0;
  virtual void RedrawWindow() = 0;
  // SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE).
  virtual void SetWindowTopMost() = 0;
  // Shows the canvas's persistent image on the screen now. Takes the canvas's
  // changes (Surface::TakeChanges): a window that already shows this canvas
  // at this place needs only the changed part pushed out.
  virtual void PresentCanvas(Surface& canvas) = 0;
  // Handles every pending window message and delivers its input to the sink;
  // when nothing is pending, waits for the next message, idleWaitLimit ms at
  // most (at least 1). The show passes the time left until its next deadline,
  // so a wait costs one wake-up, not one per millisecond, and still ends on time.
  virtual void DoEvents(std::uint32_t idleWaitLimit) = 0;

  // --- Cursor and clock ---
  // ShowCursor: moves the display count by one and returns the new count.
  virtual int ShowCursor(bool show) = 0;
  virtual Point GetCursorPos() = 0;
  // Milliseconds, an unsigned 32-bit counter that wraps.
  virtual std::uint32_t GetTickCount() = 0;

  // --- Media control ---
  // mciSendStringA: a command text, a reply buffer of replyLength bytes.
  // Returns 0 on success, an error code otherwise.
  virtual std::uint32_t SendMediaCommand(const char* command, char* reply, std::uint32_t replyLength) = 0;
};

}  // namespace slidesaver
