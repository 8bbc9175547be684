// The tool's entry on Windows: the arguments as wide strings, passed on as
// UTF-8; Explorer's ways of starting it (with dropped folders or pictures, or
// with nothing) answered in message boxes rather than in a console nobody reads.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Commands.h"
#include "DropCommand.h"
#include "authoring/AuthoringError.h"
#include "authoring/AuthoringSystem.h"
#include "platform/win32/Win32Convert.h"

namespace slidesaver::tool {

namespace fs = std::filesystem;

fs::path DefaultPlayerBeside(const fs::path& tool) {
  // A download keeps both in one folder; the build tree has them in sibling ones.
  const fs::path beside = tool.parent_path() / "slidesaver.scr";
  std::error_code error;
  if (fs::is_regular_file(beside, error)) return beside;
  return (tool.parent_path() / ".." / "slidesaver" / "slidesaver.scr").lexically_normal();
}

std::optional<std::pair<int, int>> PrimaryScreenSize() {
  // In real pixels, as the player (DPI-aware) sees the screen, not a scaled size.
  SetProcessDPIAware();
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  if (width <= 0 || height <= 0) return std::nullopt;
  return std::pair{width, height};
}

}  // namespace slidesaver::tool

namespace {

using namespace slidesaver;
namespace fs = std::filesystem;

constexpr const wchar_t* kCaption = L"slidesaver-tool";

constexpr const wchar_t* kHowToDrop =
    L"slidesaver-tool makes screen savers of your pictures.\n\n"
    L"Drop a folder of pictures (JPEG, PNG, GIF or BMP) onto slidesaver-tool.exe in Explorer: "
    L"it makes \"<folder name>.scr\" beside the folder, a slide show of the pictures in name order "
    L"on a canvas of your screen's size.\n\n"
    L"To install that screen saver, right-click the .scr file and choose Install.\n\n"
    L"In a command prompt, \"slidesaver-tool --help\" lists everything else it does.";

// True when this process is the only one on its console: Explorer started it
// and the system made the console for it alone (a command prompt shares its own).
bool AloneOnConsole() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) <= 1;
}

void Box(const std::wstring& text, UINT icon) { MessageBoxW(nullptr, text.c_str(), kCaption, MB_OK | icon); }

int Drop(const std::vector<std::string>& args) {
  std::vector<fs::path> paths;
  for (const std::string& arg : args) paths.push_back(authoring::PathFromUtf8(arg));
  try {
    const auto screen = tool::PrimaryScreenSize();
    if (!screen) throw authoring::AuthoringError("there is no screen to measure for the canvas");
    const fs::path show = tool::MakeShowFromDrop(paths, screen->first, screen->second,
                                                 tool::PlayerFrom(""));
    const std::wstring made = show.wstring();
    std::fprintf(stderr, "slidesaver-tool: made %s\n", authoring::Utf8FromPath(show).c_str());
    Box(L"Made the screen saver\n\n" + made +
            L"\n\nTo install it, right-click it in Explorer and choose Install; the screen saver "
            L"settings open with it chosen.",
        MB_ICONINFORMATION);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "slidesaver-tool: %s\n", e.what());
    Box(L"No screen saver was made:\n\n" + win32::WideFromUtf8(e.what()), MB_ICONWARNING);
    return 1;
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Messages are UTF-8; a console shows them so.
  SetConsoleOutputCP(CP_UTF8);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(win32::Utf8FromWide(argv[i]));
  if (args.empty() && AloneOnConsole()) {
    FreeConsole();
    Box(kHowToDrop, MB_ICONINFORMATION);
    return 0;
  }
  // Explorer's drop: paths only, and no console shared with a command prompt
  // (where a mistyped command is answered on the console as ever).
  if (AloneOnConsole() && tool::IsDrop(args)) {
    FreeConsole();
    return Drop(args);
  }
  return tool::RunTool(std::move(args));
}
