/*
 * Converts text between UTF-8, the ANSI code page and UTF-16, and turns system error codes into
 * readable text. The converters call the API twice, first without a buffer for the length, then to
 * fill a string of that length. The UTF-8 pair answers a failure with an empty string, the ANSI
 * pair with an empty optional, which keeps failure apart from empty text. AnsiPathFromSystem tries
 * AnsiFromWideExact on the path, then on its short name.
 */
#include "platform/win32/Win32Convert.h"

#include <cstdio>
#include <limits>
#include <vector>

namespace slidesaver::win32 {

namespace {

// The wide API takes int lengths; longer texts are not paths nor messages.
bool FitsInt(std::size_t n) { return n <= static_cast<std::size_t>(std::numeric_limits<int>::max()); }

}  // namespace

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty() || !FitsInt(text.size())) return {};
  // The length is passed explicitly, so n counts no terminating null and the string gets exactly
  // the text's units.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty() || !FitsInt(text.size())) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string narrow(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n, nullptr, nullptr);
  return narrow;
}

std::optional<std::wstring> WideFromAnsi(std::string_view text) {
  if (text.empty()) return std::wstring();
  if (!FitsInt(text.size())) return std::nullopt;
  const int n =
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
  // MB_ERR_INVALID_CHARS makes the sizing call return 0 for bytes the code page does not have, so
  // they are refused here.
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::optional<std::string> AnsiFromWideExact(std::wstring_view text) {
  if (text.empty()) return std::string();
  if (!FitsInt(text.size())) return std::nullopt;
  // Best-fit mapping would turn characters the code page lacks into look-alikes
  // (or '?'), which name other files; the round trip below catches every loss.
  const UINT codePage = CP_ACP;
  // With UTF-8 as the code page the call fails if given WC_NO_BEST_FIT_CHARS.
  const DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int n = WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
  if (n <= 0) return std::nullopt;
  std::string narrow(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), narrow.data(), n, nullptr, nullptr);
  const std::optional<std::wstring> back = WideFromAnsi(narrow);
  if (!back || *back != text) return std::nullopt;
  return narrow;
}

std::string AnsiPathFromSystem(const std::wstring& path) {
  if (std::optional<std::string> exact = AnsiFromWideExact(path)) return *exact;
  const DWORD needed = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (needed == 0) return {};
  std::vector<wchar_t> buffer(needed + 1, L'\0');
  const DWORD n = GetShortPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  // On success n leaves out the terminating null that needed counted; n at or above the buffer
  // size means the name grew between the calls and was not stored.
  if (n == 0 || n >= buffer.size()) return {};
  if (std::optional<std::string> shortForm = AnsiFromWideExact(std::wstring_view(buffer.data(), n))) return *shortForm;
  return {};
}

std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  // The system allocates the text and stores its address through the cast pointer, hence the
  // LocalFree below. Inserts such as %1 stay as they are, since no arguments are passed.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message;
  if (n > 0 && text != nullptr) message.assign(text, n);
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
    message.pop_back();
  }
  char hex[32];
  // Eight digits with leading zeros: code 5 becomes 0x00000005.
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
  if (message.empty()) return std::string("error ") + hex;
  return Utf8FromWide(message) + " (" + hex + ")";
}

}  // namespace slidesaver::win32
