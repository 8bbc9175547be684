// What the name order needs of the system: a name as wide characters and the
// locale's collation of two texts. Only NameOrder's files include this.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "authoring/NameOrder.h"

namespace slidesaver::authoring {

// A file name's characters (UTF-32 on Linux, where bytes that are not UTF-8
// stand for themselves; UTF-16 on Windows).
std::wstring WideName(const std::filesystem::path& name);

struct NameOrder::System {
  explicit System(const std::string& locale);
  ~System();
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  // The locale's collation of two texts; with caseBlind, letter case set aside.
  int Collate(const std::wstring& a, const std::wstring& b, bool caseBlind) const;
  // The system's own file-manager order of two whole names (digits as numbers,
  // case set aside), where it has one; nothing where it has not.
  std::optional<int> CompareAsFileManager(const std::wstring& a, const std::wstring& b) const;

  void* handle = nullptr;  // the system's locale
  std::wstring name;        // its name where the system names locales so
};

}  // namespace slidesaver::authoring
