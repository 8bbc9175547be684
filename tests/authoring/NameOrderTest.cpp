// The order of pictures by name: as a file manager shows names in the user's
// locale. C.UTF-8 (which every Debian system has) orders by code points;
// en_US.UTF-8 is compiled from the `locales` package's sources into a
// scratch folder (LOCPATH), so the test needs no locale installed system-wide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "authoring/NameOrder.h"
#include "tool/ToolTestSupport.h"

// glibc keeps its copy of LOCPATH from each newlocale() that reads it, for
// the rest of the process: not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace slidesaver::tooltest {
namespace {

using authoring::NameOrder;

// Every pair of the names in this order is compared both ways, and a shuffle
// sorts back into it.
void ExpectOrder(const NameOrder& order, const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(order.Compare(names[i], names[i]), 0) << names[i];
    for (std::size_t j = i + 1; j < names.size(); ++j) {
      EXPECT_LT(order.Compare(names[i], names[j]), 0) << names[i] << " before " << names[j];
      EXPECT_GT(order.Compare(names[j], names[i]), 0) << names[j] << " after " << names[i];
    }
  }
  std::vector<std::filesystem::path> shuffled(names.begin(), names.end());
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  std::sort(shuffled.begin(), shuffled.end(), [&](const auto& a, const auto& b) { return order.Less(a, b); });
  EXPECT_EQ(std::vector<std::string>(shuffled.begin(), shuffled.end()), names);
}

// Numbers by value (leading zeros aside, then beside their plain form), letter
// case aside, a dot before digits before letters, and the locale's order of
// everything else. The two orders differ where the locale matters: accented
// letters among their plain ones or after z, and the case of a tie.
TEST(NameOrderTest, NamesAsFileManagersShowThem) {
  const std::vector<std::string> common = {"2.jpg",     "10.jpg",   "img",      "img.jpg",  "img01.jpg", "img1.jpg",
                                           "IMG2.jpg",  "img9.jpg", "img010.jpg", "img10.jpg", "img10a.jpg",
                                           "img20240601_123000.jpg", "img20240601123000.jpg", "imga.jpg"};
  std::vector<std::string> codePoints = common;
  codePoints.insert(codePoints.begin() + 2, "Eclair.jpg");
  codePoints.insert(codePoints.end(), {"Photo.jpg", "photo.jpg", "Zebra.jpg", "école.jpg", "Émile.jpg", "яблоко.jpg",
                                       "富士山の夜.jpg", "ｚ.jpg", "🌅.jpg"});
  ExpectOrder(NameOrder("C.UTF-8"), codePoints);
  // The C locale, a missing one and an empty LANG all order as C.UTF-8 does.
  ExpectOrder(NameOrder("C"), codePoints);
  ExpectOrder(NameOrder("xx_NONE.UTF-8"), codePoints);

  ScratchDir locales;
  const std::string made = "localedef -i en_US -f UTF-8 " + Quote((locales / "en_US.UTF-8").string()) + " 2>&1";
  ASSERT_EQ(std::system(made.c_str()), 0) << made;
  ASSERT_EQ(setenv("LOCPATH", locales.Path().c_str(), 1), 0);
  std::vector<std::string> english = common;
  english.insert(english.begin() + 2, {"Eclair.jpg", "école.jpg", "Émile.jpg"});
  english.insert(english.end(), {"photo.jpg", "Photo.jpg", "Zebra.jpg", "яблоко.jpg", "富士山の夜.jpg"});
  ExpectOrder(NameOrder("en_US.UTF-8"), english);
  unsetenv("LOCPATH");
}

// Bytes that are not UTF-8 stand for themselves: such names keep one order.
TEST(NameOrderTest, NamesThatAreNotUtf8KeepAnOrder) {
  const NameOrder order("C.UTF-8");
  ExpectOrder(order, {"a.jpg", "a\xE9.jpg", "a\xFF.jpg", "b.jpg"});
}

}  // namespace
}  // namespace slidesaver::tooltest
