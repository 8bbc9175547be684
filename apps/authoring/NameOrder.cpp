// The order of names on both systems: the split into digit runs and text,
// over the system's collation of texts (NameOrderPosix.cpp, win32/NameOrderWin32.cpp).
#include "authoring/NameOrder.h"

#include <algorithm>
#include <string_view>

#include "authoring/NameOrderSystem.h"

namespace slidesaver::authoring {

namespace {

// A name is read as runs: dots, digits, and the text between them. Where two
// names have runs of different kinds at one place, a dot comes first, then
// digits, then text (img.jpg, img1.jpg, imga.jpg), as file managers show them.
enum class Run { Dot, Digits, Text };

Run KindOf(wchar_t c) { return c == L'.' ? Run::Dot : c >= L'0' && c <= L'9' ? Run::Digits : Run::Text; }

// The end of the run that begins at `at` (a dot is a run of its own).
std::size_t RunEnd(const std::wstring& text, std::size_t at) {
  const Run kind = KindOf(text[at]);
  if (kind == Run::Dot) return at + 1;
  while (at < text.size() && KindOf(text[at]) == kind) ++at;
  return at;
}

// Two runs of digits by their value: leading zeros aside, the longer is larger.
int CompareNumbers(std::wstring_view a, std::wstring_view b) {
  a.remove_prefix(std::min(a.find_first_not_of(L'0'), a.size()));
  b.remove_prefix(std::min(b.find_first_not_of(L'0'), b.size()));
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int order = a.compare(b);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}  // namespace

NameOrder::NameOrder(const std::string& locale) : system_(std::make_unique<System>(locale)) {}
NameOrder::~NameOrder() = default;

const NameOrder& NameOrder::User() {
  static const NameOrder user;
  return user;
}

int NameOrder::Compare(const std::filesystem::path& a, const std::filesystem::path& b) const {
  const std::wstring wa = WideName(a), wb = WideName(b);
  if (const std::optional<int> whole = system_->CompareAsFileManager(wa, wb)) {
    if (*whole != 0) return *whole;
  } else {
    std::size_t i = 0, j = 0;
    while (i < wa.size() && j < wb.size()) {
      const std::size_t ei = RunEnd(wa, i), ej = RunEnd(wb, j);
      const std::wstring ra = wa.substr(i, ei - i), rb = wb.substr(j, ej - j);
      const Run ka = KindOf(ra[0]), kb = KindOf(rb[0]);
      if (ka != kb) return ka < kb ? -1 : 1;
      const int order = ka == Run::Digits ? CompareNumbers(ra, rb) : ka == Run::Text ? system_->Collate(ra, rb, true) : 0;
      if (order != 0) return order;
      i = ei;
      j = ej;
    }
    if (i < wa.size() || j < wb.size()) return i < wa.size() ? 1 : -1;
  }
  if (const int full = system_->Collate(wa, wb, false); full != 0) return full;
  return a.native() < b.native() ? -1 : a.native() > b.native() ? 1 : 0;
}

}  // namespace slidesaver::authoring
