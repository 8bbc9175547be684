// File names in the order a file manager shows them in the user's locale:
// runs of digits by their value (img2 before img10, img01 beside img1), the
// text between them by the locale's collation with letter case set aside;
// names that tie so far by the locale's full collation, then by their bytes,
// so that only the same name is equal.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace slidesaver::authoring {

class NameOrder {
 public:
  // The collation of the named locale ("en_US.UTF-8"); empty: the user's, from
  // the environment (LC_ALL, LC_COLLATE, LANG), as file managers take it. A
  // locale the system lacks falls back to C.UTF-8's order (code points).
  explicit NameOrder(const std::string& locale = "");
  ~NameOrder();
  NameOrder(const NameOrder&) = delete;
  NameOrder& operator=(const NameOrder&) = delete;

  // Negative, zero or positive as name a comes before, is, or comes after name b.
  int Compare(const std::filesystem::path& a, const std::filesystem::path& b) const;
  bool Less(const std::filesystem::path& a, const std::filesystem::path& b) const { return Compare(a, b) < 0; }

  // The user's order, made once.
  static const NameOrder& User();

 private:
  struct System;  // the locale as the system holds it
  std::unique_ptr<System> system_;
};

}  // namespace slidesaver::authoring
