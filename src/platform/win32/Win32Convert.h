// Text between the core's encodings and the wide API: UTF-8 for shown texts,
// the ANSI code page for paths and show names, UTF-16 for the system.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace slidesaver::win32 {

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// A core path (ANSI code page bytes) for the wide API; nothing when the bytes
// are not valid in that code page.
std::optional<std::wstring> WideFromAnsi(std::string_view text);

// The ANSI form of a wide text, only when it converts back to the same text.
std::optional<std::string> AnsiFromWideExact(std::wstring_view text);

// A path from the system in the form the core uses: its ANSI form when that is
// lossless, otherwise the ANSI form of its short (8.3) name; empty when neither
// converts.
std::string AnsiPathFromSystem(const std::wstring& path);

// The system's text for an error code (HRESULT or Win32 error), on one line;
// "error 0x...." when it has none.
std::string SystemMessage(DWORD code);

}  // namespace slidesaver::win32
