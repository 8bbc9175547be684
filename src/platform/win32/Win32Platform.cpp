#include "platform/win32/Win32Platform.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ShowFailure.h"
#include "platform/Surface.h"
#include "platform/win32/Win32Convert.h"
#include "platform/win32/Win32Files.h"
#include "platform/win32/Win32MediaFolders.h"
#include "platform/win32/Win32PictureDecoder.h"
#include "platform/win32/Win32Text.h"

namespace slidesaver {

namespace {

constexpr wchar_t kWindowClass[] = L"SlidesaverShowWindow";

// The program file as the system started it, full wide path.
std::wstring ModulePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

Point ScreenPointOf(HWND window, LPARAM lParam) {
  // GET_X_LPARAM / GET_Y_LPARAM: signed client coordinates.
  POINT where{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  ClientToScreen(window, &where);
  return Point{where.x, where.y};
}

}  // namespace

struct Win32Platform::State {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  HWND window = nullptr;
  InputSink* sink = nullptr;
  bool classRegistered = false;
  bool timerPeriodSet = false;
  HANDLE instanceMutex = nullptr;
  win32::Win32PictureDecoder decoder;
  // Made by the first TemporaryPath (only a show asks for one).
  std::unique_ptr<win32::MediaFolders> mediaFolders;

  // The canvas as last made visible: a top-down 32-bit DIB section at its place.
  RECT canvasPlace{};
  HDC canvasDc = nullptr;
  HBITMAP canvasBitmap = nullptr;
  HGDIOBJ previousBitmap = nullptr;
  void* canvasBits = nullptr;
  int canvasWidth = 0;
  int canvasHeight = 0;
  bool canvasShown = false;
  const Surface* canvasSource = nullptr;  // the canvas the DIB section holds

  ~State() {
    DestroyWindowAndCanvas();
    if (classRegistered) UnregisterClassW(kWindowClass, instance);
    if (instanceMutex != nullptr) CloseHandle(instanceMutex);
  }

  void RegisterWindowClass() {
    if (classRegistered) return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &State::WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kWindowClass;
    if (RegisterClassExW(&windowClass) == 0) throw ShowFailureFromLastError("RegisterClassExW");
    classRegistered = true;
  }

  static ShowFailure ShowFailureFromLastError(const char* call) {
    return ShowFailure(win32::SystemMessage(GetLastError()), call);
  }

  void ReleaseCanvas() {
    if (canvasDc != nullptr) {
      SelectObject(canvasDc, previousBitmap);
      DeleteDC(canvasDc);
    }
    if (canvasBitmap != nullptr) DeleteObject(canvasBitmap);
    canvasDc = nullptr;
    canvasBitmap = nullptr;
    previousBitmap = nullptr;
    canvasBits = nullptr;
    canvasWidth = canvasHeight = 0;
    canvasShown = false;
    canvasSource = nullptr;
  }

  void DestroyWindowAndCanvas() {
    if (window != nullptr) {
      HWND closing = window;
      window = nullptr;
      sink = nullptr;
      DestroyWindow(closing);
    }
    ReleaseCanvas();
    if (timerPeriodSet) {
      timeEndPeriod(1);
      timerPeriodSet = false;
    }
  }

  // A DIB section of the canvas's size, made again only when the size changes.
  void EnsureCanvas(int width, int height) {
    if (canvasDc != nullptr && width == canvasWidth && height == canvasHeight) return;
    ReleaseCanvas();
    if (width <= 0 || height <= 0) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down: row 0 first, like the surface
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    canvasBitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &canvasBits, nullptr, 0);
    canvasDc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (canvasBitmap == nullptr || canvasDc == nullptr || canvasBits == nullptr) {
      const ShowFailure failure = ShowFailureFromLastError("CreateDIBSection");
      ReleaseCanvas();
      throw failure;
    }
    previousBitmap = SelectObject(canvasDc, canvasBitmap);
    canvasWidth = width;
    canvasHeight = height;
  }

  void PaintCanvas(HDC target) const {
    if (!canvasShown || canvasDc == nullptr) return;
    BitBlt(target, canvasPlace.left, canvasPlace.top, canvasWidth, canvasHeight, canvasDc, 0, 0, SRCCOPY);
  }

  LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        if (sink != nullptr) sink->KeyDown();
        return 0;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_XBUTTONDOWN:
        if (sink != nullptr) sink->MouseDown(ScreenPointOf(hwnd, lParam));
        return message == WM_XBUTTONDOWN ? TRUE : 0;
      case WM_MOUSEMOVE:
        if (sink != nullptr) sink->MouseMove(ScreenPointOf(hwnd, lParam));
        return 0;
      case WM_CLOSE:
        // The window goes only when the show has ended and start-up closes it.
        if (sink != nullptr) sink->StopRequested();
        return 0;
      case WM_ENDSESSION:
        if (wParam != FALSE && sink != nullptr) sink->StopRequested();
        return 0;
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        PaintCanvas(dc);
        EndPaint(hwnd, &paint);
        return 0;
      }
      default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
  }

  static LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<State*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->Handle(hwnd, message, wParam, lParam);
  }
};

Win32Platform::Win32Platform() : state_(std::make_unique<State>()) {
  // Window pixels are screen pixels: no scaling of the canvas by the system.
  SetProcessDPIAware();
}

Win32Platform::~Win32Platform() = default;

// --- The process ---

std::string Win32Platform::ArgumentText() {
  const wchar_t* commandLine = GetCommandLineW();
  if (commandLine == nullptr) return {};
  const std::wstring_view arguments = win32::ArgumentTextOf(std::wstring_view(commandLine));
  if (std::optional<std::string> exact = win32::AnsiFromWideExact(arguments)) return *exact;
  // Only the switch at its start counts; characters the code page lacks cannot be part of it.
  std::string text;
  for (wchar_t c : arguments) text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return text;
}

std::string Win32Platform::ProgramDirectory() {
  return win32::SplitProgramPath(std::string_view(win32::AnsiPathFromSystem(ModulePath()))).directory;
}

std::string Win32Platform::ProgramFileName() {
  return win32::SplitProgramPath(std::string_view(win32::AnsiPathFromSystem(ModulePath()))).fileName;
}

bool Win32Platform::AcquireSingleInstance() {
  if (state_->instanceMutex != nullptr) return true;
  std::wstring path = ModulePath();
  if (path.empty()) return false;
  // One name for every spelling of the same file: long form, lower case.
  const DWORD needed = GetLongPathNameW(path.c_str(), nullptr, 0);
  if (needed > 0) {
    std::vector<wchar_t> buffer(needed + 1, L'\0');
    const DWORD n = GetLongPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n > 0 && n < buffer.size()) path.assign(buffer.data(), n);
  }
  CharLowerBuffW(path.data(), static_cast<DWORD>(path.size()));
  const std::wstring name = win32::InstanceMutexName(path);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return false;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return false;
  }
  state_->instanceMutex = mutex;  // held until the process ends
  return true;
}

std::string Win32Platform::TemporaryPath() {
  if (!state_->mediaFolders) {
    wchar_t buffer[512] = {};
    const DWORD n = GetTempPathW(512, buffer);
    if (n == 0 || n >= 512) return {};
    std::string temp = win32::AnsiPathFromSystem(std::wstring(buffer, n));
    if (temp.empty()) return {};
    if (temp.back() != '\\') temp += '\\';
    state_->mediaFolders = std::make_unique<win32::MediaFolders>(temp);
  }
  return state_->mediaFolders->PicturesPath();
}

std::string Win32Platform::MusicDirectory(const std::string& mediaDir) {
  const auto& folders = state_->mediaFolders;
  if (folders && !folders->PicturesPath().empty() && mediaDir == folders->PicturesPath()) return folders->MusicPath();
  return mediaDir;
}

void Win32Platform::ShowMessageBox(std::string_view text, std::string_view caption, MessageIcon icon) {
  const std::wstring wideText = win32::WideFromUtf8(text);
  const std::wstring wideCaption = win32::WideFromUtf8(caption);
  const UINT style = MB_OK | MB_TOPMOST | MB_SETFOREGROUND |
                     (icon == MessageIcon::Warning ? MB_ICONEXCLAMATION : MB_ICONINFORMATION);
  // The settings dialog that asks for the settings passes its window: the box
  // belongs to it, so it opens above the dialog, never behind it.
  HWND owner = nullptr;
  if (state_->window == nullptr) {
    const std::uint64_t named = win32::SettingsOwnerOf(ArgumentText());
    HWND candidate = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(named));
    if (named != 0 && IsWindow(candidate)) owner = candidate;
  }
  MessageBoxW(owner, wideText.c_str(), wideCaption.c_str(), style);
}

// --- Files ---

std::unique_ptr<ReadableFile> Win32Platform::OpenForReading(const std::string& path) {
  return win32::OpenFileForReading(path);
}

bool Win32Platform::FileExists(const std::string& path) { return win32::PathExists(path); }

bool Win32Platform::RemoveFile(const std::string& path) {
  if (!win32::DeleteOneFile(path)) return false;
  if (state_->mediaFolders) state_->mediaFolders->Removed(path);
  return true;
}

bool Win32Platform::WriteNewFileFrom(const std::string& path, std::uint64_t length, const ChunkSource& source) {
  if (!win32::WriteFileNew(path, length, source)) return false;
  if (state_->mediaFolders) state_->mediaFolders->Created(path);
  return true;
}

// --- Pictures ---

PictureRef Win32Platform::LoadPicture(const std::string& path) { return state_->decoder.Load(path); }
std::uint64_t Win32Platform::PictureDecodingWorkBytes(const PictureHeader& header) {
  return win32::DecodingWorkBytes(header);
}

void Win32Platform::LowerThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

std::uint64_t Win32Platform::AvailableMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullAvailPhys : 0;
}

// --- The show window ---

void Win32Platform::CreateShowWindow(InputSink& sink) {
  State& s = *state_;
  if (s.window != nullptr) s.DestroyWindowAndCanvas();
  s.RegisterWindowClass();
  // Short waits of the yield are short only with a fine system timer.
  if (!s.timerPeriodSet) s.timerPeriodSet = timeBeginPeriod(1) == TIMERR_NOERROR;
  const ScreenSize screen = GetScreenSize();
  s.sink = &sink;
  s.window = CreateWindowExW(WS_EX_TOPMOST, kWindowClass, L"slidesaver", WS_POPUP, 0, 0, screen.Width,
                             screen.Height, nullptr, nullptr, s.instance, &s);
  if (s.window == nullptr) {
    s.sink = nullptr;
    throw State::ShowFailureFromLastError("CreateWindowExW");
  }
}

void Win32Platform::DestroyShowWindow() { state_->DestroyWindowAndCanvas(); }

ScreenSize Win32Platform::GetScreenSize() {
  return ScreenSize{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

void Win32Platform::PlaceCanvas(int left, int top, int width, int height) {
  State& s = *state_;
  s.canvasPlace = RECT{left, top, left + width, top + height};
  if (s.window != nullptr) InvalidateRect(s.window, nullptr, TRUE);
}

void Win32Platform::ShowWindow() {
  HWND window = state_->window;
  if (window == nullptr) return;
  ::ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  SetActiveWindow(window);
  SetFocus(window);
}

void Win32Platform::RedrawWindow() {
  if (state_->window != nullptr) {
    ::RedrawWindow(state_->window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  }
}

void Win32Platform::SetWindowTopMost() {
  if (state_->window != nullptr) {
    SetWindowPos(state_->window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
}

void Win32Platform::PresentCanvas(Surface& canvas) {
  State& s = *state_;
  const SurfaceRect changes = canvas.TakeChanges();
  // The DIB section keeps what the last make-visible copied: while it shows
  // this canvas at this place, only the changes are copied and blitted.
  const bool same = s.canvasSource == &canvas && s.canvasShown && s.canvasDc != nullptr && s.canvasWidth == canvas.Width() &&
                    s.canvasHeight == canvas.Height() && s.canvasPlace.left == canvas.Left() &&
                    s.canvasPlace.top == canvas.Top();
  s.EnsureCanvas(canvas.Width(), canvas.Height());
  s.canvasPlace = RECT{canvas.Left(), canvas.Top(), canvas.Left() + canvas.Width(), canvas.Top() + canvas.Height()};
  s.canvasSource = &canvas;
  if (s.canvasDc == nullptr) return;
  const SurfaceRect part = same ? changes : canvas.Whole();
  if (part.Empty()) return;
  GdiFlush();  // the bits are written only once GDI is done with them
  const Picture& image = canvas.Image();
  auto* bits = static_cast<Pixel*>(s.canvasBits);
  for (int y = part.Top; y < part.Top + part.Height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(image.Width) + part.Left;
    std::memcpy(bits + row, image.Pixels.data() + row, static_cast<std::size_t>(part.Width) * sizeof(Pixel));
  }
  s.canvasShown = true;
  if (s.window == nullptr) return;
  HDC dc = GetDC(s.window);
  if (dc == nullptr) return;
  if (same) {
    BitBlt(dc, s.canvasPlace.left + part.Left, s.canvasPlace.top + part.Top, part.Width, part.Height, s.canvasDc,
           part.Left, part.Top, SRCCOPY);
  } else {
    s.PaintCanvas(dc);
  }
  ReleaseDC(s.window, dc);
}

void Win32Platform::DoEvents(std::uint32_t idleWaitLimit) {
  State& s = *state_;
  auto dispatchPending = [&s] {
    bool any = false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      any = true;
      if (message.message == WM_QUIT) {
        if (s.sink != nullptr) s.sink->StopRequested();
        continue;
      }
      DispatchMessageW(&message);
    }
    return any;
  };
  if (dispatchPending()) return;
  // Nothing pending: wait for the next message, until the caller's deadline at
  // most, and handle it now.
  const DWORD waitMs = idleWaitLimit == 0 ? 1 : (idleWaitLimit > 1000 ? 1000 : idleWaitLimit);
  if (MsgWaitForMultipleObjects(0, nullptr, FALSE, waitMs, QS_ALLINPUT) == WAIT_OBJECT_0) dispatchPending();
}

// --- Cursor and clock ---

int Win32Platform::ShowCursor(bool show) { return ::ShowCursor(show ? TRUE : FALSE); }

Point Win32Platform::GetCursorPos() {
  POINT where{};
  if (!::GetCursorPos(&where)) return Point{};
  return Point{where.x, where.y};
}

// The system's millisecond count, as GetTickCount gives it, but read from the
// multimedia timer: GetTickCount moves only at the system timer's steps (some
// 16 ms; under Wine it does not move at all while a frame is drawn), so a
// frame's wait, reckoned from it after the drawing, waited the whole interval
// again and frames came 54 ms apart instead of 51. With timeBeginPeriod(1)
// timeGetTime moves every millisecond; it wraps at 2^32 alike.
std::uint32_t Win32Platform::GetTickCount() { return timeGetTime(); }

// --- Media control ---

std::uint32_t Win32Platform::SendMediaCommand(const char* command, char* reply, std::uint32_t replyLength) {
  return mciSendStringA(command, reply, replyLength, nullptr);
}

}  // namespace slidesaver
