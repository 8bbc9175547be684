// The Windows platform: the screen saver's window, input, presentation,
// pictures, music, files and process services, all through Win32.
//
// Implemented features:
//  [X] Window: a borderless top-most popup over the whole screen (WS_POPUP,
//      WS_EX_TOPMOST), hidden until shown, black around the canvas; brought to
//      the foreground with the keyboard focus; top-most again by SetWindowPos
//      (HWND_TOPMOST, SWP_NOMOVE | SWP_NOSIZE)
//  [X] Input: WM_KEYDOWN/WM_SYSKEYDOWN, WM_xBUTTONDOWN and WM_MOUSEMOVE to the
//      input sink in screen pixels; WM_CLOSE, WM_ENDSESSION and WM_QUIT as stop
//      requests
//  [X] Presentation: GDI, the canvas copied into a top-down 32-bit DIB section
//      (0x00RRGGBB) and BitBlt to its place: on a make-visible only the part
//      that changed since the last one, on WM_PAINT the whole canvas
//  [X] Yield: PeekMessageW/DispatchMessageW for everything pending, otherwise
//      MsgWaitForMultipleObjects for the next message until the caller's
//      deadline (a second at most), under timeBeginPeriod(1) while the
//      window lives
//  [X] Cursor and clock: ShowCursor, GetCursorPos, GetTickCount
//  [X] Pictures: WIC (JPEG, PNG, BMP, GIF) to GUID_WICPixelFormat32bppBGR, or
//      32bppBGRA where a picture may be transparent, the header checked before
//      decoding, on any thread (COM joined per decode);
//      failures carry FormatMessageW's text, source "WIC"
//  [X] Memory: GlobalMemoryStatusEx, the physical memory available now
//      (ullAvailPhys)
//  [X] Media commands: winmm mciSendStringA, command texts unchanged
//  [X] Message boxes: MessageBoxW (UTF-8 to UTF-16), MB_OK, top-most; owned by
//      the window that "/c:HWND" names, when it is one
//  [X] Temporary path: GetTempPathW, in the ANSI code page when it converts
//      losslessly, otherwise its short form (GetShortPathNameW); the media in
//      the player's folders there (Win32MediaFolders): the pictures in a
//      fresh folder of the run's own (removed at the end), the music in the
//      lasting slidesaver folder; never through a reparse point, and the
//      run folders of players that were killed swept
//  [X] Program path: GetModuleFileNameW, converted the same way
//  [X] Argument text: GetCommandLineW after the program's own name
//  [X] Files: CreateFileW (CREATE_NEW for new files), ReadFile at overlapped
//      offsets, GetFileAttributesW, DeleteFileW; core paths from the ANSI code
//      page by MultiByteToWideChar(CP_ACP); reserved device names refused
//  [X] Single instance: a named mutex (CreateMutexW, "Local\slidesaver-" and a
//      hash of the lower-cased long program path), held for the process's life
//
// Not implemented:
//  [ ] Stop before the window: the system's stop requests (WM_CLOSE,
//      WM_ENDSESSION, WM_QUIT) reach the show window only; StopPending stays
//      false, so start-up always runs to the window
//  [ ] Room for the media: no second directory and no free-space check; the
//      media go to the temporary path whatever its room
//  [ ] Preview: nothing is drawn into the window that "/p HWND" names
#pragma once

#include <memory>

#include "platform/Platform.h"

namespace slidesaver {

class Win32Platform : public Platform {
 public:
  Win32Platform();
  ~Win32Platform() override;
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  std::string ArgumentText() override;
  std::string ProgramDirectory() override;
  std::string ProgramFileName() override;
  char PathSeparator() const override { return '\\'; }
  bool AcquireSingleInstance() override;
  std::string TemporaryPath() override;
  std::string MusicDirectory(const std::string& mediaDir) override;
  void ShowMessageBox(std::string_view text, std::string_view caption, MessageIcon icon) override;

  std::unique_ptr<ReadableFile> OpenForReading(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  bool WriteNewFileFrom(const std::string& path, std::uint64_t length, const ChunkSource& source) override;

  PictureRef LoadPicture(const std::string& path) override;
  std::uint64_t PictureDecodingWorkBytes(const PictureHeader& header) override;
  std::uint64_t AvailableMemory() override;
  void LowerThreadPriority() override;

  void CreateShowWindow(InputSink& sink) override;
  void DestroyShowWindow() override;
  ScreenSize GetScreenSize() override;
  void PlaceCanvas(int left, int top, int width, int height) override;
  void ShowWindow() override;
  void RedrawWindow() override;
  void SetWindowTopMost() override;
  void PresentCanvas(Surface& canvas) override;
  void DoEvents(std::uint32_t idleWaitLimit) override;

  int ShowCursor(bool show) override;
  Point GetCursorPos() override;
  std::uint32_t GetTickCount() override;

  std::uint32_t SendMediaCommand(const char* command, char* reply, std::uint32_t replyLength) override;

 private:
  // The window, its DIB section and the system handles live behind this, so
  // that no system header reaches the files that include this one.
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace slidesaver
