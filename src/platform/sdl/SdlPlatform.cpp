#include "platform/sdl/SdlPlatform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>  // XESetWireToEvent
#undef min                 // Xlibint.h's macros
#undef max
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

#include "platform/ShowFailure.h"
#include "platform/Surface.h"
#include "platform/posix/PosixServices.h"
#include "platform/posix/ProcessMediaFolder.h"
#include "platform/posix/SessionBus.h"
#include "platform/sdl/SdlHostWindow.h"
#include "platform/sdl/PixelMemory.h"
#include "platform/sdl/SdlPictureDecoder.h"
#include "platform/sdl/X11Monitors.h"

#include "platform/sdl/SdlMediaCommands.h"

namespace slidesaver::sdl {

namespace {

// What the stop signals reach. A signal handler can reach nothing but
// globals, so these are the backend's only ones.
//
// The stop flag and the message box's process live in a page shared with the
// box's process: SDL shows an X11 message box from a child process that it
// forks, and waits for it. A stop signal kills that child, so the box closes
// and the program goes on the normal way; the child, which learns of the stop
// through the same page, never outlives the player (PR_SET_PDEATHSIG).
struct StopShared {
  std::atomic<int> stop{0};
  std::atomic<pid_t> boxProcess{0};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

StopShared* stopShared = nullptr;  // set once, before any handler is installed
std::atomic<pid_t> boxParent{0};   // the process showing a box, while it does
int wakePipe[2] = {-1, -1};        // a byte on it wakes a yield's wait

// Every key event that comes over the show window's X connection, a press or
// a release: SDL passes a release on only for a key it saw pressed (and
// Xlib's input method may swallow one first), but Xwayland delivers some
// first keys to a new window as a release alone. Xlib converts each event
// as it reads it, whoever takes it from the queue after, so the show sees
// them there.
using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
WireToEvent keyPressToEvent = nullptr;
WireToEvent keyReleaseToEvent = nullptr;
bool keyEventCame = false;  // set while reading events, on the show's thread

Bool NoteKeyPress(Display* display, XEvent* event, xEvent* wire) {
  keyEventCame = true;
  return keyPressToEvent(display, event, wire);
}
Bool NoteKeyRelease(Display* display, XEvent* event, xEvent* wire) {
  keyEventCame = true;
  return keyReleaseToEvent(display, event, wire);
}

void WatchKeyEvents(Display* display) {
  keyEventCame = false;
  keyPressToEvent = XESetWireToEvent(display, KeyPress, &NoteKeyPress);
  keyReleaseToEvent = XESetWireToEvent(display, KeyRelease, &NoteKeyRelease);
}

void StopWatchingKeyEvents(Display* display) {
  XESetWireToEvent(display, KeyPress, keyPressToEvent);
  XESetWireToEvent(display, KeyRelease, keyReleaseToEvent);
  keyEventCame = false;
}

extern "C" void OnStopSignal(int) {
  const int savedErrno = errno;
  stopShared->stop.store(1);
  const pid_t box = stopShared->boxProcess.load();
  if (box > 0) ::kill(box, SIGKILL);
  if (wakePipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], &byte, 1);
  }
  errno = savedErrno;
}

// In every child forked while a box is being shown (SDL's box process).
extern "C" void OnForkChild() {
  const pid_t parent = boxParent.load();
  if (parent == 0) return;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  stopShared->boxProcess.store(::getpid());
  // The player ended, or a stop came, before the box could be killed for it.
  if (::getppid() != parent || stopShared->stop.load() != 0) ::_exit(1);
}

void SetUpStopGlobals() {
  static const bool done = [] {
    void* page = ::mmap(nullptr, sizeof(StopShared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    stopShared = page != MAP_FAILED ? new (page) StopShared : new StopShared;
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
    ::pthread_atfork(nullptr, nullptr, OnForkChild);
    return true;
  }();
  (void)done;
}

bool StopSignalled() { return stopShared->stop.load() != 0; }

void DrainWakePipe() {
  char bytes[64];
  while (wakePipe[0] >= 0 && ::read(wakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

[[noreturn]] void FailSdl(const char* what) {
  const char* error = SDL_GetError();
  throw ShowFailure(std::string(what) + ": " + (error != nullptr && error[0] != '\0' ? error : "unknown error"),
                    "SDL");
}

// The X11 message box draws with a core-font fontset made in the locale of the
// environment; only a UTF-8 character type gives it the Japanese glyphs of the
// box texts. When the environment names another one, the character type (and
// nothing else) is switched to C.UTF-8 for the boxes.
void MakeSureOfUtf8CharacterType() {
  bool utf8 = false;
  if (locale_t environment = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    const char* codeset = ::nl_langinfo_l(CODESET, environment);
    utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    ::freelocale(environment);
  }
  if (utf8) return;
  const char* all = std::getenv("LC_ALL");
  ::setenv(all != nullptr && all[0] != '\0' ? "LC_ALL" : "LC_CTYPE", "C.UTF-8", 1);
}

// The text of a message box, on stderr (which screen saver hosts log).
void ReportInHostLog(std::string_view text, std::string_view caption) {
  std::fprintf(stderr, "slidesaver: %.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data());
}

}  // namespace

struct SdlPlatform::State {
  std::string argumentText;
  std::unique_ptr<posix::InstanceLock> instanceLock;
  // A folder of a fresh name made for this run when the user has no lasting
  // private directory: removed, with the files in it, when the run ends.
  std::unique_ptr<posix::ProcessMediaFolder> freshFolder;
  struct sigaction previousActions[std::size(kStopSignals)] {};

  bool videoUp = false;
  SDL_Window* window = nullptr;
  InputSink* sink = nullptr;
  bool shown = false;
  bool closeRequested = false;  // SDL_QUIT or the window's close: stays raised
  const Surface* lastCanvas = nullptr;  // the canvas of the last make-visible
  // What the window shows of lastCanvas: the window surface it was copied to
  // and its place and size there. While they stay the same, a make-visible
  // copies and pushes out only the canvas's changes.
  SDL_Surface* shownTarget = nullptr;
  SurfaceRect shownPlace;
  int cursorCount = 0;
  Display* x11 = nullptr;  // the window's X connection when SDL runs on X11
  // Several monitors: the window covers them all, the canvas is laid out on
  // the primary one (its size is the screen size) and moved by its place.
  ScreenSize primarySize;
  SDL_Point primaryOrigin{0, 0};  // the primary monitor's corner in the window

  // Set when a screen saver host gives the window (SdlHostWindow.h).
  std::unique_ptr<SdlHostWindow> host;
  std::unique_ptr<posix::ProcessMediaFolder> mediaFolder;
  std::unique_ptr<posix::ProcessMediaFolder> diskMediaFolder;  // in the cache directory, when needed
  std::string lastingDir;  // the directories that hold those two
  std::string diskDir;
  struct sigaction previousUsr1 {};
  // SLIDESAVER_FRAME_LOG names a file that gets, when the window goes, the
  // time of every make-visible (a line of microseconds, monotonic) and the
  // start and end of every picture decode ("decode START END"), for the
  // benchmarks.
  const char* frameLog = std::getenv("SLIDESAVER_FRAME_LOG");
  std::vector<std::uint64_t> presentTimes;
  std::mutex decodeTimesMutex;  // pictures are decoded on several threads
  std::vector<std::pair<std::uint64_t, std::uint64_t>> decodeTimes;

  static std::uint64_t Microseconds() {
    return static_cast<std::uint64_t>(static_cast<double>(SDL_GetPerformanceCounter()) * 1e6 /
                                      static_cast<double>(SDL_GetPerformanceFrequency()));
  }

  void WriteFrameLog() {
    if (frameLog == nullptr || presentTimes.empty()) return;
    if (std::FILE* out = std::fopen(frameLog, "w")) {
      for (const std::uint64_t t : presentTimes) std::fprintf(out, "%llu\n", static_cast<unsigned long long>(t));
      std::lock_guard lock(decodeTimesMutex);
      for (const auto& [start, end] : decodeTimes) {
        std::fprintf(out, "decode %llu %llu\n", static_cast<unsigned long long>(start),
                     static_cast<unsigned long long>(end));
      }
      std::fclose(out);
    }
    presentTimes.clear();
  }

  std::unique_ptr<SdlMediaCommands> media;

  void StartVideo() {
    if (videoUp) return;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) FailSdl("SDL_InitSubSystem(SDL_INIT_VIDEO)");
    // Without a display SDL falls back to drivers that show nothing; a show
    // there would run unseen and unstoppable by any input.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      throw ShowFailure(std::string("No display to show on (SDL video driver ") + (driver ? driver : "none") + ").",
                        "SDL");
    }
    videoUp = true;
    // Keys count, characters do not: no text input, so no input method is
    // pumped on every yield.
    SDL_StopTextInput();
    SDL_EventState(SDL_TEXTINPUT, SDL_DISABLE);
    SDL_EventState(SDL_TEXTEDITING, SDL_DISABLE);
    ApplyCursor();
  }

  void ApplyCursor() {
    if (videoUp) SDL_ShowCursor(cursorCount < 0 ? SDL_DISABLE : SDL_ENABLE);
  }

  // Every monitor and the primary one, in screen pixels: from RandR on X11,
  // else SDL's first display alone.
  MonitorLayout Desktop() {
    MonitorLayout layout;
    if (ReadMonitorLayout(layout)) return layout;
    SDL_Rect bounds{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(0, &bounds) != 0) FailSdl("SDL_GetDisplayBounds");
    layout.all = layout.primary = ScreenRect{bounds.x, bounds.y, bounds.w, bounds.h};
    return layout;
  }

  SDL_Surface* WindowSurface() {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) FailSdl("SDL_GetWindowSurface");
    return surface;
  }

  // Copies part of the canvas's image (in canvas pixels) to its place on the
  // window surface; returns the part of the window it covers (empty when it
  // lies off the window).
  SDL_Rect BlitCanvas(SDL_Surface* target, const Surface& canvas, const SurfaceRect& part) {
    const Picture& image = canvas.Image();
    if (image.Width <= 0 || image.Height <= 0 || part.Empty()) return SDL_Rect{0, 0, 0, 0};
    SDL_Rect from{part.Left, part.Top, part.Width, part.Height};
    SDL_Rect place{primaryOrigin.x + canvas.Left() + part.Left, primaryOrigin.y + canvas.Top() + part.Top, part.Width,
                   part.Height};
    // The canvas's 0x00RRGGBB pixels are SDL_PIXELFORMAT_RGB888 as they
    // stand: on a window surface of that format (X11's 24-bit TrueColor) the
    // rows are copied straight, which is faster than SDL's own copying blit.
    if (target->format->format == SDL_PIXELFORMAT_RGB888) {
      const SDL_Rect bounds{0, 0, target->w, target->h};
      SDL_Rect covered;
      if (SDL_IntersectRect(&place, &bounds, &covered) != SDL_TRUE) return SDL_Rect{0, 0, 0, 0};
      const int sx = from.x + (covered.x - place.x);
      const int sy = from.y + (covered.y - place.y);
      if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) FailSdl("SDL_LockSurface");
      auto* rows = static_cast<std::uint8_t*>(target->pixels);
      for (int y = 0; y < covered.h; ++y) {
        std::memcpy(rows + static_cast<std::size_t>(covered.y + y) * static_cast<std::size_t>(target->pitch) +
                        static_cast<std::size_t>(covered.x) * sizeof(Pixel),
                    image.Pixels.data() + static_cast<std::size_t>(sy + y) * static_cast<std::size_t>(image.Width) + sx,
                    static_cast<std::size_t>(covered.w) * sizeof(Pixel));
      }
      if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
      return covered;
    }
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<Pixel*>(image.Pixels.data()), image.Width,
                                                             image.Height, 32, image.Width * 4,
                                                             SDL_PIXELFORMAT_RGB888);
    if (source == nullptr) FailSdl("SDL_CreateRGBSurfaceWithFormatFrom");
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    const int result = SDL_BlitSurface(source, &from, target, &place);  // clips place to the window
    SDL_FreeSurface(source);
    if (result != 0) FailSdl("SDL_BlitSurface");
    return place;
  }

  // The whole window again: black, the last canvas at its place, all pushed out.
  void RepaintAll() {
    if (window == nullptr) return;
    SDL_Surface* target = WindowSurface();
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    if (lastCanvas != nullptr) BlitCanvas(target, *lastCanvas, lastCanvas->Whole());
    SDL_UpdateWindowSurface(window);
    shownTarget = target;
    if (lastCanvas != nullptr) shownPlace = lastCanvas->Placed();
  }

  // Pumps SDL's events and handles everything that is then queued.
  void PumpAndHandle() {
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Handle(event);
    if (keyEventCame) {
      keyEventCame = false;
      if (sink != nullptr) sink->KeyDown();
    }
  }

  // On X11: true when nothing is pending anywhere (SDL's queue, Xlib's and
  // xcb's queues, the socket) and nothing came on the X connection within
  // waitMs. SDL's pump costs a dozen socket reads and more; this costs one
  // read and one poll. Everything SDL's pump turns into events comes over the
  // X connection, so a quiet connection leaves nothing to pump; a stop signal
  // cuts the wait short through the wake pipe.
  bool QuietFor(std::uint32_t waitMs) {
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return false;
    XFlush(x11);
    if (XEventsQueued(x11, QueuedAfterReading) > 0) return false;
    pollfd watched[2] = {{ConnectionNumber(x11), POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
    const int timeout = static_cast<int>(std::min<std::uint32_t>(waitMs, std::numeric_limits<int>::max()));
    const int ready = ::poll(watched, wakePipe[0] >= 0 ? 2 : 1, timeout);
    DrainWakePipe();
    return ready <= 0 || watched[0].revents == 0;  // a hang-up too is for SDL's pump to find
  }

  Point ScreenPoint(int x, int y) const {
    int left = 0;
    int top = 0;
    if (window != nullptr) SDL_GetWindowPosition(window, &left, &top);
    return Point{left + x, top + y};
  }

  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_KEYDOWN:
        if (sink != nullptr) sink->KeyDown();
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (sink != nullptr) sink->MouseDown(ScreenPoint(event.button.x, event.button.y));
        break;
      case SDL_MOUSEMOTION:
        if (sink != nullptr) sink->MouseMove(ScreenPoint(event.motion.x, event.motion.y));
        break;
      case SDL_QUIT:
        closeRequested = true;
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE: closeRequested = true; break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED: RepaintAll(); break;
          default: break;
        }
        break;
      default:
        break;
    }
  }
};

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

SdlPlatform::SdlPlatform(int argc, char** argv) : SdlPlatform(JoinedArguments(argc, argv), std::nullopt) {}

namespace {
// The run's own folders (a host's window's media folders, a fresh directory)
// go also when a library ends the process with exit(), which runs no
// destructor of the platform's: the platform's state while it lives.
std::atomic<void*> folderStateAtExit{nullptr};
}  // namespace

SdlPlatform::SdlPlatform(std::string argumentText, std::optional<HostWindowRequest> host)
    : state_(std::make_unique<State>()) {
  SetUpStopGlobals();
  state_->argumentText = std::move(argumentText);
  static const bool registered = std::atexit([] {
    if (auto* state = static_cast<State*>(folderStateAtExit.exchange(nullptr))) {
      state->mediaFolder.reset();
      state->diskMediaFolder.reset();
      state->freshFolder.reset();
    }
  }) == 0;
  (void)registered;
  folderStateAtExit.store(state_.get());

  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    ::sigaction(kStopSignals[i], &action, &state_->previousActions[i]);
  }
  if (host) {
    // xsecurelock's reset signal; the host starts the player again itself.
    ::sigaction(SIGUSR1, &action, &state_->previousUsr1);
    state_->host = std::make_unique<SdlHostWindow>(*host);
  }

  // The stop signals are ours; the window is a plain borderless one that
  // minimises on nothing; other screen savers and power saving keep working;
  // the window surface is the X server's own (XShm), not a texture.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  MakeSureOfUtf8CharacterType();
  posix::UseOnlyAnExistingSessionBus();
}

SdlPlatform::~SdlPlatform() {
  DestroyShowWindow();
  state_->media.reset();
  if (state_->videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
  // The stop handlers stay until the media are gone: hosts send stop signals
  // until the player has ended, and one that came while the folders were
  // removed would end the process half way with the default action. With the
  // handler in place it only raises the flag again, whichever thread takes it.
  void* self = state_.get();
  folderStateAtExit.compare_exchange_strong(self, nullptr);
  state_->mediaFolder.reset();  // after the music has let go of its file
  state_->diskMediaFolder.reset();
  // A fresh folder serves this run alone: the music file that a lasting
  // directory keeps for the next start goes with it, so none pile up.
  state_->freshFolder.reset();
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    ::sigaction(kStopSignals[i], &state_->previousActions[i], nullptr);
  }
  if (state_->host) ::sigaction(SIGUSR1, &state_->previousUsr1, nullptr);
}

// --- The process ---

std::string SdlPlatform::ArgumentText() { return state_->argumentText; }

std::string SdlPlatform::ProgramDirectory() { return posix::SplitPath(posix::SelfExecutablePath()).directory; }

std::string SdlPlatform::ProgramFileName() { return posix::SplitPath(posix::SelfExecutablePath()).fileName; }

bool SdlPlatform::AcquireSingleInstance() {
  // In a host's window one player runs per monitor, and a new one starts
  // while the old one ends: each has its own media folder instead.
  if (state_->host) return true;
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

std::string SdlPlatform::TemporaryPath() {
  if (state_->mediaFolder) return state_->mediaFolder->Path();
  if (state_->freshFolder) return state_->freshFolder->Path();
  const std::string lasting = posix::PrivateTempDir();
  if (!lasting.empty()) {
    // Different shows run side by side in windows of their own as well (the
    // single-instance lock is per show): each has its pictures in a folder
    // of its own, the music beside them in the lasting directory.
    state_->lastingDir = lasting;
    state_->mediaFolder = std::make_unique<posix::ProcessMediaFolder>(lasting, posix::kHostFolderPrefix);
    return state_->mediaFolder->Path();
  }
  // No lasting private directory: one of a fresh name, this process's alone.
  state_->freshFolder = posix::FreshPrivateFolder();
  return state_->freshFolder->Path();
}

std::string SdlPlatform::DiskTemporaryPath() {
  const std::string cache = posix::CachePrivateDir();
  if (cache.empty()) return cache;
  // Players side by side keep apart on disk too.
  state_->diskDir = cache;
  if (!state_->diskMediaFolder) state_->diskMediaFolder = std::make_unique<posix::ProcessMediaFolder>(cache, posix::kHostFolderPrefix);
  return state_->diskMediaFolder->Path();
}

std::string SdlPlatform::MusicDirectory(const std::string& mediaDir) {
  // In a host's window the music goes with the player's folder: players
  // there start and end side by side all the time.
  if (state_->host) return mediaDir;
  if (state_->mediaFolder && mediaDir == state_->mediaFolder->Path()) return state_->lastingDir;
  if (state_->diskMediaFolder && mediaDir == state_->diskMediaFolder->Path()) return state_->diskDir;
  return mediaDir;
}

std::optional<std::uint64_t> SdlPlatform::FreeSpace(const std::string& dir) { return posix::FreeSpace(dir); }

bool SdlPlatform::StopPending() { return StopSignalled() || state_->closeRequested; }

void SdlPlatform::ShowMessageBox(std::string_view text, std::string_view caption, MessageIcon icon) {
  // A stop request closes the box, or keeps it from opening.
  if (StopSignalled()) return;
  if (state_->host) {
    // A box of its own would open a window the host keeps hidden, and wait
    // for a click the host never lets through: the host's log gets the text.
    ReportInHostLog(text, caption);
    return;
  }
  const Uint32 flags = icon == MessageIcon::Warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
  // Over the show window once it is on the screen; on its own before that.
  SDL_Window* parent = state_->shown ? state_->window : nullptr;
  boxParent.store(::getpid());
  const int result = SDL_ShowSimpleMessageBox(flags, std::string(caption).c_str(), std::string(text).c_str(), parent);
  boxParent.store(0);
  stopShared->boxProcess.store(0);
  if (result != 0 && !StopSignalled()) FailSdl("SDL_ShowSimpleMessageBox");
}

// --- Files ---

std::unique_ptr<ReadableFile> SdlPlatform::OpenForReading(const std::string& path) {
  return posix::OpenForReading(path);
}
bool SdlPlatform::FileExists(const std::string& path) { return posix::FileExists(path); }
bool SdlPlatform::RemoveFile(const std::string& path) { return posix::RemoveFile(path); }
bool SdlPlatform::WriteNewFileFrom(const std::string& path, std::uint64_t length, const ChunkSource& source) {
  return posix::WriteNewFileFrom(path, length, source);
}

// --- Pictures ---

PictureRef SdlPlatform::LoadPicture(const std::string& path) {
  if (state_->frameLog == nullptr) return DecodePictureFile(path, PixelMemoryUse::Kept);
  const std::uint64_t start = State::Microseconds();
  PictureRef picture = DecodePictureFile(path, PixelMemoryUse::Kept);
  const std::uint64_t end = State::Microseconds();
  std::lock_guard lock(state_->decodeTimesMutex);
  state_->decodeTimes.emplace_back(start, end);
  return picture;
}

std::uint64_t SdlPlatform::PictureDecodingWorkBytes(const PictureHeader& header) { return DecodingWorkBytes(header); }
std::uint64_t SdlPlatform::KeptPictureBytes(std::uint64_t largestPicture) { return KeptPixelMemoryBound(largestPicture); }

std::uint64_t SdlPlatform::AvailableMemory() { return posix::AvailableMemory(); }
void SdlPlatform::LowerThreadPriority() { posix::LowerThreadPriority(); }
void SdlPlatform::ReturnFreedMemory() { posix::ReturnFreedMemory(); }

// --- The show window ---

void SdlPlatform::CreateShowWindow(InputSink& sink) {
  if (state_->host) {
    try {
      state_->host->Open();
    } catch (const ShowFailure& failure) {
      // No window, so no show and no error box: the host's log says why.
      std::fprintf(stderr, "slidesaver: %s\n", failure.Description().c_str());
      throw;
    }
    state_->sink = &sink;
    state_->closeRequested = false;
    return;
  }
  state_->StartVideo();
  if (state_->window == nullptr) {
    const MonitorLayout desktop = state_->Desktop();
    const SDL_Rect bounds{desktop.all.x, desktop.all.y, desktop.all.width, desktop.all.height};
    state_->primarySize = ScreenSize{desktop.primary.width, desktop.primary.height};
    state_->primaryOrigin = SDL_Point{desktop.primary.x - bounds.x, desktop.primary.y - bounds.y};
    const Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
    state_->window = SDL_CreateWindow("slidesaver", bounds.x, bounds.y, bounds.w, bounds.h, flags);
    if (state_->window == nullptr) FailSdl("SDL_CreateWindow");
    SDL_Surface* target = state_->WindowSurface();
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(state_->window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
      state_->x11 = info.info.x11.display;
      WatchKeyEvents(state_->x11);
    }
  }
  state_->sink = &sink;
  state_->closeRequested = false;
}

void SdlPlatform::DestroyShowWindow() {
  if (state_->host) state_->host->Close();
  state_->WriteFrameLog();
  if (state_->x11 != nullptr) StopWatchingKeyEvents(state_->x11);
  if (state_->window != nullptr) SDL_DestroyWindow(state_->window);
  state_->window = nullptr;
  state_->x11 = nullptr;
  state_->sink = nullptr;
  state_->shown = false;
  state_->lastCanvas = nullptr;
  state_->shownTarget = nullptr;
}

ScreenSize SdlPlatform::GetScreenSize() {
  if (state_->host) return state_->host->Size();
  state_->StartVideo();
  if (state_->window != nullptr) return state_->primarySize;
  const ScreenRect primary = state_->Desktop().primary;
  return ScreenSize{primary.width, primary.height};
}

void SdlPlatform::PlaceCanvas(int, int, int, int) {
  // The canvas carries its own place; every make-visible copies it there.
}

void SdlPlatform::ShowWindow() {
  if (state_->host) {
    state_->shown = true;
    state_->host->RepaintAll();
    return;
  }
  if (state_->window == nullptr) throw ShowFailure("The show window does not exist.", "SDL");
  SDL_ShowWindow(state_->window);
  state_->shown = true;
  state_->RepaintAll();
  SDL_RaiseWindow(state_->window);
  SDL_SetWindowInputFocus(state_->window);
}

void SdlPlatform::RedrawWindow() {
  if (state_->host) return state_->host->RepaintAll();
  state_->RepaintAll();
}

void SdlPlatform::SetWindowTopMost() {
  if (state_->host || state_->window == nullptr) return;
  SDL_SetWindowAlwaysOnTop(state_->window, SDL_TRUE);
  SDL_RaiseWindow(state_->window);
}

void SdlPlatform::PresentCanvas(Surface& canvas) {
  if (state_->host) return state_->host->Present(canvas);
  if (state_->window == nullptr) throw ShowFailure("The show window does not exist.", "SDL");
  const SurfaceRect changes = canvas.TakeChanges();
  SDL_Surface* target = state_->WindowSurface();
  if (state_->lastCanvas != &canvas || state_->shownTarget != target || state_->shownPlace != canvas.Placed()) {
    // Another canvas, place or window surface: the whole window again.
    state_->lastCanvas = &canvas;
    state_->RepaintAll();
  } else {
    const SDL_Rect covered = state_->BlitCanvas(target, canvas, changes);
    if (covered.w > 0 && covered.h > 0 && SDL_UpdateWindowSurfaceRects(state_->window, &covered, 1) != 0) {
      FailSdl("SDL_UpdateWindowSurfaceRects");
    }
  }
  if (state_->frameLog != nullptr) state_->presentTimes.push_back(State::Microseconds());
}

void SdlPlatform::DoEvents(std::uint32_t idleWaitLimit) {
  const std::uint32_t waitMs = std::max<std::uint32_t>(1, idleWaitLimit);
  if (state_->host) {
    if (state_->sink != nullptr && !StopSignalled()) state_->host->DoEvents(waitMs, wakePipe[0]);
    DrainWakePipe();
    if ((StopSignalled() || state_->host->Gone()) && state_->sink != nullptr) state_->sink->StopRequested();
    return;
  }
  state_->StartVideo();
  if (state_->x11 != nullptr) {
    // Everything pending is handled at once; otherwise the X connection is
    // waited on until the caller's deadline at most, and SDL pumps only when
    // something came.
    if (!state_->QuietFor(waitMs)) state_->PumpAndHandle();
  } else {
    // SDL_WaitEventTimeout pumps and returns at once when something is
    // pending; otherwise it waits for the next event, until the deadline at
    // most. What that pump queued is then taken without pumping again.
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(std::min<std::uint32_t>(waitMs, 1000))) != 0) {
      do {
        state_->Handle(event);
      } while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0);
    }
  }
  if ((StopSignalled() || state_->closeRequested) && state_->sink != nullptr) state_->sink->StopRequested();
}

// --- Cursor and clock ---

int SdlPlatform::ShowCursor(bool show) {
  state_->cursorCount += show ? 1 : -1;
  state_->ApplyCursor();
  return state_->cursorCount;
}

Point SdlPlatform::GetCursorPos() {
  if (state_->host) return Point{0, 0};  // no input in a host's window
  state_->StartVideo();
  // From the X server itself: SDL's global mouse state follows only a
  // pointing device's own motion, not a pointer put elsewhere (a warp, an
  // absolute pointer of a virtual machine, VNC, a tablet).
  if (state_->x11 != nullptr) {
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int buttons = 0;
    XQueryPointer(state_->x11, DefaultRootWindow(state_->x11), &root, &child, &rootX, &rootY, &windowX, &windowY,
                  &buttons);
    return Point{rootX, rootY};
  }
  int x = 0;
  int y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  return Point{x, y};
}

std::uint32_t SdlPlatform::GetTickCount() { return static_cast<std::uint32_t>(SDL_GetTicks()); }

// --- Media control ---

std::uint32_t SdlPlatform::SendMediaCommand(const char* command, char* reply, std::uint32_t replyLength) {
  if (state_->host && !state_->host->PlaysMusic()) return 1;  // silent: as without a media device
  if (!state_->media) state_->media = std::make_unique<SdlMediaCommands>();
  return state_->media->Send(command, reply, replyLength);
}

}  // namespace slidesaver::sdl
