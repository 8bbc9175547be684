// The tool's entry on Windows: the arguments as wide strings, passed on as
// UTF-8; Explorer's ways of starting it (with dropped folders or pictures, or
// with nothing) answered in message boxes rather than in a console nobody reads.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <set>
#include <exception>
#include <string>
#include <vector>

#include "AuthoringHost.h"
#include "Commands.h"
#include "DropCommand.h"
#include "ShowFile.h"
#include "platform/win32/Win32Convert.h"
#include "win32/WicSupport.h"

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

// The formats the tool looks for, each by the extensions WIC's decoders name.
struct LookedFor {
  const wchar_t* name;
  std::vector<std::wstring> extensions;
};
const LookedFor kLookedFor[] = {
    {L"JPEG", {L".jpg", L".jpeg"}}, {L"PNG", {L".png"}},   {L"GIF", {L".gif"}},
    {L"BMP", {L".bmp"}},            {L"WebP", {L".webp"}}, {L"HEIC", {L".heic", L".heif"}},
    {L"AVIF", {L".avif"}},          {L"TIFF", {L".tif", L".tiff"}}, {L"JPEG XL", {L".jxl"}},
};

// The file extensions of the picture decoders this system has, lower case.
std::set<std::wstring> DecoderExtensions() {
  std::set<std::wstring> found;
  authoring::wic::ComScope com;
  authoring::wic::ComRef<IWICImagingFactory> factory;
  authoring::wic::ComRef<IEnumUnknown> decoders;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(factory.Out()))) ||
      FAILED(factory->CreateComponentEnumerator(WICDecoder, WICComponentEnumerateDefault, decoders.Out()))) {
    return found;
  }
  IUnknown* item = nullptr;
  ULONG fetched = 0;
  while (decoders->Next(1, &item, &fetched) == S_OK && fetched == 1) {
    authoring::wic::ComRef<IWICBitmapCodecInfo> info;
    if (SUCCEEDED(item->QueryInterface(IID_IWICBitmapCodecInfo, reinterpret_cast<void**>(info.Out())))) {
      UINT length = 0;
      if (SUCCEEDED(info->GetFileExtensions(0, nullptr, &length)) && length > 0) {
        std::wstring extensions(length, L'\0');
        if (SUCCEEDED(info->GetFileExtensions(length, extensions.data(), &length))) {
          extensions.resize(wcslen(extensions.c_str()));
          for (wchar_t& c : extensions) c = static_cast<wchar_t>(towlower(c));
          // ".jpg,.jpeg" (Wine's lists use ';')
          for (std::size_t start = 0; start <= extensions.size();) {
            std::size_t end = extensions.find_first_of(L",; ", start);
            if (end == std::wstring::npos) end = extensions.size();
            if (end > start) found.insert(extensions.substr(start, end - start));
            start = end + 1;
          }
        }
      }
    }
    item->Release();
  }
  return found;
}

// "JPEG, PNG, GIF, BMP or TIFF": what the tool looks for that this system can read.
std::wstring ReadableFormats() {
  const std::set<std::wstring> extensions = DecoderExtensions();
  std::vector<std::wstring> names;
  for (const LookedFor& format : kLookedFor) {
    for (const std::wstring& extension : format.extensions) {
      if (extensions.count(extension) > 0) {
        names.push_back(format.name);
        break;
      }
    }
  }
  std::wstring text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? L" or " : L", ";
    text += names[i];
  }
  return text;
}

std::wstring HowToDrop() {
  const std::wstring formats = ReadableFormats();
  return L"slidesaver-tool makes screen savers of your pictures.\n\n"
         L"Drop a folder of pictures" + (formats.empty() ? std::wstring() : L" (" + formats + L")") +
         L" onto slidesaver-tool.exe in Explorer: it makes \"<folder name>.scr\" beside the folder, a slide show of "
         L"the pictures in it and in its subfolders, in name order, on a canvas of your screen's size.\n\n"
         L"To install that screen saver, right-click the .scr file and choose Install.\n\n"
         L"In a command prompt, \"slidesaver-tool --help\" lists everything else it does.";
}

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
    const fs::path player = tool::DefaultPlayer();
    std::error_code error;
    if (player.empty() || !fs::is_regular_file(player, error)) {
      const fs::path folder = authoring::ToolExecutable().parent_path();
      throw authoring::AuthoringError("slidesaver.scr is not beside slidesaver-tool.exe. Put slidesaver.scr in "
                                      "the folder of slidesaver-tool.exe:\n\n" + authoring::Utf8FromPath(folder));
    }
    const tool::DropShow made = tool::MakeShowFromDrop(paths, screen->first, screen->second, player);
    std::fprintf(stderr, "slidesaver-tool: made %s\n", authoring::Utf8FromPath(made.show).c_str());
    const std::string leftOut = tool::LeftOutText(made.leftOut);
    Box(L"Made the screen saver of " + std::to_wstring(made.pictures) +
            (made.pictures == 1 ? L" picture\n\n" : L" pictures\n\n") + made.show.wstring() +
            (leftOut.empty() ? std::wstring() : L"\n\n" + win32::WideFromUtf8(leftOut) + L".") +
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
    Box(HowToDrop(), MB_ICONINFORMATION);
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
