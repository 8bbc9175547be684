/*
 * Parses a window number from the argument text, tests a path for device names and hashes a path
 * into a mutex name. The functions for these three jobs share no state and do not call one
 * another. Case is folded for ASCII letters only, and text that does not fit yields 0 or false.
 */
#include "platform/win32/Win32Text.h"

#include <array>
#include <cstdio>

namespace slidesaver::win32 {

namespace {

wchar_t UpperAscii(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// Only text is folded; upper must already be in capitals.
bool EqualsUpper(std::wstring_view text, std::wstring_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (UpperAscii(text[i]) != upper[i]) return false;
  }
  return true;
}

}  // namespace

std::uint64_t SettingsOwnerOf(std::string_view argumentText) {
  if (argumentText.size() < 3 || argumentText[0] != '/' || (argumentText[1] != 'c' && argumentText[1] != 'C')) return 0;
  if (argumentText[2] != ':' && argumentText[2] != ' ') return 0;
  std::size_t i = 3;
  while (i < argumentText.size() && argumentText[i] == ' ') ++i;
  std::uint64_t window = 0;
  const std::size_t first = i;
  for (; i < argumentText.size() && argumentText[i] >= '0' && argumentText[i] <= '9'; ++i) {
    const std::uint64_t digit = static_cast<std::uint64_t>(argumentText[i] - '0');
    // Tested before multiplying, since the unsigned result would otherwise wrap silently to
    // another window's number.
    if (window > (UINT64_MAX - digit) / 10) return 0;  // no window has such a number
    window = window * 10 + digit;
  }
  // Needs at least one digit, then a blank or the end: "/c:123 x" gives 123, "/c:12a" gives 0.
  if (i == first || (i < argumentText.size() && argumentText[i] != ' ')) return 0;
  return window;
}

bool IsReservedDeviceName(std::wstring_view path) {
  const std::size_t cut = path.find_last_of(L"\\/");
  std::wstring_view name = cut == std::wstring_view::npos ? path : path.substr(cut + 1);
  // The system ignores an extension and trailing blanks and dots after a device name.
  const std::size_t dot = name.find(L'.');
  // Cuts at the first dot, so "nul.tar.gz" is tested as "nul".
  if (dot != std::wstring_view::npos) name = name.substr(0, dot);
  while (!name.empty() && (name.back() == L' ' || name.back() == L'.')) name.remove_suffix(1);
  for (std::wstring_view device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
    if (EqualsUpper(name, device)) return true;
  }
  if (name.size() == 4 && (EqualsUpper(name.substr(0, 3), L"COM") || EqualsUpper(name.substr(0, 3), L"LPT"))) {
    const wchar_t n = name[3];
    // COM0-COM9, LPT0-LPT9 and the superscript digits 1, 2, 3.
    if ((n >= L'0' && n <= L'9') || n == L'\u00B9' || n == L'\u00B2' || n == L'\u00B3') return true;
  }
  return false;
}

std::wstring InstanceMutexName(std::wstring_view lowerCasedPath) {
  // FNV-1a over the UTF-16 code units.
  std::uint64_t hash = 14695981039346656037ull;
  for (wchar_t c : lowerCasedPath) {
    const auto unit = static_cast<std::uint16_t>(c);
    // Low byte first, from a unit cut to 16 bits, so neither byte order nor a wider wchar_t
    // changes the hash.
    for (int shift = 0; shift < 16; shift += 8) {
      hash ^= (unit >> shift) & 0xFFu;
      hash *= 1099511628211ull;
    }
  }
  std::array<char, 17> hex{};
  std::snprintf(hex.data(), hex.size(), "%016llx", static_cast<unsigned long long>(hash));
  // The path goes in as a hash because a mutex name may hold no backslash after its prefix.
  std::wstring name = L"Local\\slidesaver-";
  for (char c : std::string_view(hex.data(), 16)) name.push_back(static_cast<wchar_t>(c));
  return name;
}

}  // namespace slidesaver::win32
