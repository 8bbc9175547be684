// The name order's system part on Windows: CompareStringEx in the user's
// locale, with SORT_DIGITSASNUMBERS the order Explorer shows (where the
// system lacks that flag, the shared split into digit runs and text).
#include <windows.h>

#include "authoring/NameOrderSystem.h"

namespace slidesaver::authoring {

namespace {

int Sign(int compared) { return compared == CSTR_LESS_THAN ? -1 : compared == CSTR_GREATER_THAN ? 1 : 0; }

}  // namespace

std::wstring WideName(const std::filesystem::path& name) { return name.native(); }

NameOrder::System::System(const std::string& locale) {
  if (!locale.empty()) {
    const std::wstring wide(locale.begin(), locale.end());
    if (IsValidLocaleName(wide.c_str())) name = wide;
  }
}

NameOrder::System::~System() = default;

int NameOrder::System::Collate(const std::wstring& a, const std::wstring& b, bool caseBlind) const {
  const wchar_t* locale = name.empty() ? LOCALE_NAME_USER_DEFAULT : name.c_str();
  return Sign(CompareStringEx(locale, caseBlind ? NORM_IGNORECASE : 0, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), nullptr, nullptr, 0));
}

std::optional<int> NameOrder::System::CompareAsFileManager(const std::wstring& a, const std::wstring& b) const {
  const wchar_t* locale = name.empty() ? LOCALE_NAME_USER_DEFAULT : name.c_str();
  const int compared = CompareStringEx(locale, NORM_IGNORECASE | SORT_DIGITSASNUMBERS, a.c_str(),
                                       static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), nullptr,
                                       nullptr, 0);
  if (compared == 0) return std::nullopt;  // not known to this system
  return Sign(compared);
}

}  // namespace slidesaver::authoring
