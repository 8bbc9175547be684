// Reads a message box as its user would and closes it: waits for a visible
// window with the caption given (of any program), writes the text of its
// message in UTF-8 to the report file and presses its OK button.
//
// usage: box_text.exe CAPTION REPORT_FILE [SECONDS]
// The exit status is 0 when a box was read and closed, 1 when none came.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct Search {
  const wchar_t* caption;
  HWND box;
};

BOOL CALLBACK FindBox(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<Search*>(lParam);
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  if (IsWindowVisible(window) && std::wcscmp(title, search->caption) == 0) {
    search->box = window;
    return FALSE;
  }
  return TRUE;
}

// The longest text among the box's static controls: its message (the other
// is its icon).
BOOL CALLBACK LongestText(HWND child, LPARAM lParam) {
  auto* text = reinterpret_cast<std::wstring*>(lParam);
  wchar_t name[32] = {};
  GetClassNameW(child, name, 32);
  if (_wcsicmp(name, L"Static") != 0) return TRUE;
  const int length = GetWindowTextLengthW(child);
  if (length <= static_cast<int>(text->size())) return TRUE;
  std::wstring own(static_cast<std::size_t>(length) + 1, L'\0');
  own.resize(static_cast<std::size_t>(GetWindowTextW(child, own.data(), length + 1)));
  if (own.size() > text->size()) *text = own;
  return TRUE;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 3) return 2;
  const int seconds = argc > 3 ? _wtoi(argv[3]) : 90;
  Search search{argv[1], nullptr};
  for (int tries = 0; tries < seconds * 10 && search.box == nullptr; ++tries) {
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    if (search.box == nullptr) Sleep(100);
  }
  if (search.box == nullptr) return 1;
  Sleep(300);  // its controls made and filled
  std::wstring text;
  EnumChildWindows(search.box, LongestText, reinterpret_cast<LPARAM>(&text));
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                        nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), bytes, nullptr, nullptr);
  FILE* report = _wfopen(argv[2], L"wb");
  if (report == nullptr) return 2;
  std::fwrite(utf8.data(), 1, utf8.size(), report);
  std::fclose(report);
  SendMessageW(search.box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return 0;
}
