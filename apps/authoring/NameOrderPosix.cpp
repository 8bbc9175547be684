// The name order's system part on Linux: the collation of the locale (from
// the environment) through wcscoll_l, letter case folded with C.UTF-8's
// character classes, whatever the user's LC_CTYPE, so that any name folds.
#include <locale.h>
#include <wchar.h>
#include <wctype.h>

#include "authoring/NameOrderSystem.h"

namespace slidesaver::authoring {

namespace {

locale_t Locale(void* handle) { return static_cast<locale_t>(handle); }

// Works on a copy, one wchar_t to one wchar_t, so the length stays the same and a character
// without a lower-case form comes back as it was.
std::wstring Folded(const std::wstring& text, locale_t locale) {
  std::wstring folded = text;
  for (wchar_t& c : folded) c = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), locale));
  return folded;
}

}  // namespace

std::wstring WideName(const std::filesystem::path& name) {
  const std::string& bytes = name.native();
  std::wstring wide;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    // The lead byte's high bits give the sequence length, and 0 marks a byte that cannot start
    // one. For C3 A9, 0xC3 >> 5 is 6, so the length is 2; the code starts as 3 and ends as (3 <<
    // 6) | 0x29 = 0xE9.
    const int length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    char32_t code = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
    bool valid = length > 0 && at + static_cast<std::size_t>(length) <= bytes.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[at + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    if (valid) {
      wide.push_back(static_cast<wchar_t>(code));
      at += static_cast<std::size_t>(length);
    } else {
      // Only bytes from 0x80 up get here, so they land in 0xDC80 to 0xDCFF: a lone 0xE9 becomes
      // 0xDCE9. One byte is consumed, and decoding starts afresh at the next.
      wide.push_back(static_cast<wchar_t>(0xDC00 + byte));  // a byte of another encoding, as itself
      ++at;
    }
  }
  return wide;
}

NameOrder::System::System(const std::string& locale) {
  locale_t base = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (base == static_cast<locale_t>(0)) base = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  // Only the collation category comes from the named locale; the character classes stay those of
  // base. On success newlocale takes base over, so it must not be used or freed afterwards. On
  // failure base is untouched and serves as the handle itself.
  locale_t collation = newlocale(LC_COLLATE_MASK, locale.c_str(), base);
  handle = collation != static_cast<locale_t>(0) ? collation : base;
}

NameOrder::System::~System() {
  if (handle != nullptr) freelocale(Locale(handle));
}

int NameOrder::System::Collate(const std::wstring& a, const std::wstring& b, bool caseBlind) const {
  // The folded temporaries live until the end of the full expression, so their c_str() pointers
  // hold during the call.
  const int order = caseBlind ? wcscoll_l(Folded(a, Locale(handle)).c_str(), Folded(b, Locale(handle)).c_str(), Locale(handle))
                              : wcscoll_l(a.c_str(), b.c_str(), Locale(handle));
  // wcscoll_l promises only the sign of its result, so it is reduced to -1, 0 or 1.
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

std::optional<int> NameOrder::System::CompareAsFileManager(const std::wstring&, const std::wstring&) const {
  return std::nullopt;
}

}  // namespace slidesaver::authoring
