// Stands for the system's screen saver settings dialog: makes a top-level
// window, starts a screen saver with "/c:<that window>" and reports which
// window owns the settings box it shows.
//
// usage: settings_owner_host.exe SCREEN_SAVER REPORT_FILE
// The report holds "owner=<hex> host=<hex>"; the exit status is 0 when the box
// is owned by the host window and the screen saver ended after the box closed.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
  DWORD processId;
  HWND box;
};

BOOL CALLBACK FindBox(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<Search*>(lParam);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t title[64] = {};
  GetWindowTextW(window, title, 64);
  if (owner == search->processId && IsWindowVisible(window) && std::wstring(title) == L"スクリーンセーバー") {
    search->box = window;
    return FALSE;
  }
  return TRUE;
}

// Handles the host window's messages for up to ms milliseconds, or until the handle is signalled.
bool PumpFor(DWORD ms, HANDLE until) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    const DWORD spent = GetTickCount() - start;
    if (spent >= ms) return false;
    const DWORD wait = MsgWaitForMultipleObjects(until ? 1 : 0, until ? &until : nullptr, FALSE, ms - spent,
                                                 QS_ALLINPUT);
    if (until != nullptr && wait == WAIT_OBJECT_0) return true;
  }
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 3) return 2;

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"SettingsOwnerHost";
  RegisterClassW(&windowClass);
  HWND host = CreateWindowExW(0, L"SettingsOwnerHost", L"settings-owner-host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              100, 100, 400, 300, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (host == nullptr) return 2;

  std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\" /c:" +
                             std::to_wstring(reinterpret_cast<std::uintptr_t>(host));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return 2;
  }

  Search search{process.dwProcessId, nullptr};
  for (int tries = 0; tries < 600 && search.box == nullptr; ++tries) {
    PumpFor(100, nullptr);
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
  }
  HWND owner = search.box != nullptr ? GetWindow(search.box, GW_OWNER) : nullptr;
  if (FILE* report = _wfopen(argv[2], L"w")) {
    std::fprintf(report, "box=%p owner=%p host=%p\n", static_cast<void*>(search.box), static_cast<void*>(owner),
                 static_cast<void*>(host));
    std::fclose(report);
  }
  if (search.box != nullptr) PostMessageW(search.box, WM_COMMAND, IDOK, 0);
  const bool ended = PumpFor(30000, process.hProcess);
  if (!ended) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  DestroyWindow(host);
  return search.box != nullptr && owner == host && ended ? 0 : 1;
}
