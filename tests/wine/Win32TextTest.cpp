/*
 * Checks the parsing and naming of Win32 text against fixed inputs: argument text, program paths,
 * owner windows, device names and mutex names. The tests share no state and can run in any order.
 * Most loop over a table of inputs with expected results, and as they use EXPECT, one failing row
 * does not hide the rest.
 */
#include "platform/win32/Win32Text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace slidesaver::win32 {
namespace {

TEST(Win32Text, ArgumentTextFollowsTheProgramName) {
  struct Row {
    std::wstring_view commandLine;
    std::wstring_view arguments;
  };
  // Blanks and tabs between name and arguments are dropped. A name alone, or one whose quote never
  // closes, leaves empty arguments.
  const Row rows[] = {
      {L"\"C:\\Program Files\\show.scr\" /s", L"/s"},
      {L"C:\\WINDOWS\\SYSTEM32\\SHOW~1.SCR /p 1234", L"/p 1234"},
      {L"show.scr \t  /c:1234", L"/c:1234"},
      {L"\"C:\\a b\\show.scr\"/S", L"/S"},  // a quote ends the name
      {L"C:\\a\"b c\" /a", L"c\" /a"},  // only a leading quote protects blanks
      {L"show.scr", L""},
      {L"\"C:\\show.scr\"", L""},
      {L"show.scr   ", L""},
      {L"\"unterminated name /s", L""},
      {L"", L""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ArgumentTextOf(row.commandLine), row.arguments) << std::wstring(row.commandLine).size();
  }
}

TEST(Win32Text, ProgramPathSplitsAtTheLastSeparator) {
  struct Row {
    std::string_view path, directory, fileName;
  };
  const Row rows[] = {
      {"C:\\Windows\\System32\\show.scr", "C:\\Windows\\System32", "show.scr"},
      {"D:\\Show.scr", "D:\\", "Show.scr"},
      {"\\\\server\\share\\show.scr", "\\\\server\\share", "show.scr"},
      {"Z:\\work/build/show.exe", "Z:\\work/build", "show.exe"},
      {"show.scr", "", "show.scr"},
  };
  for (const Row& row : rows) {
    const PathParts<char> parts = SplitProgramPath(row.path);
    EXPECT_EQ(parts.directory, row.directory) << row.path;
    EXPECT_EQ(parts.fileName, row.fileName) << row.path;
  }
}

TEST(Win32Text, TheSettingsRequestNamesItsOwnerWindow) {
  // Zero means no owner window. Blanks around the digits are accepted, but a sign, a trailing
  // letter or a value one past UINT64_MAX gives 0 instead of a partial or wrapped number.
  const struct {
    const char* argumentText;
    std::uint64_t window;
  } cases[] = {
      {"/c:1234", 1234},         {"/C:66030", 66030},  {"/c 4198", 4198},  {"/c:  77 ", 77},
      {"/c:18446744073709551615", UINT64_MAX},
      {"/c", 0},                 {"/C", 0},            {"/c:", 0},         {"/c:12x", 0},
      {"/c:-5", 0},              {"/cx12", 0},         {"/s:1234", 0},     {"/p 1234", 0},
      {"", 0},                   {"/c:18446744073709551616", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SettingsOwnerOf(c.argumentText), c.window) << c.argumentText;
}

TEST(Win32Text, ReservedDeviceNamesAreRecognisedInAnyDirectory) {
  // Case, a trailing blank and everything from the first dot are ignored, so prn.tar.gz counts as
  // prn. The superscript one counts as a digit.
  for (std::wstring_view device : {L"C:\\Temp\\CON", L"C:\\Temp\\nul.jpg", L"C:\\Temp\\Com1.png", L"lpt9",
                                   L"C:\\Temp\\AUX .mid", L"C:\\Temp\\prn.tar.gz", L"C:\\Temp\\conout$",
                                   L"C:\\Temp\\COM\u00B9.jpg"}) {
    EXPECT_TRUE(IsReservedDeviceName(device)) << std::wstring(device).size();
  }
  // Only the last path component matters, and its whole stem must match: com10 has a digit too
  // many, COM none.
  for (std::wstring_view file : {L"C:\\Temp\\CONSOLE.jpg", L"C:\\Temp\\com10.png", L"C:\\Temp\\null.jpg",
                                 L"C:\\CON\\picture.jpg", L"C:\\Temp\\xnul.jpg", L"C:\\Temp\\COM.jpg",
                                 L"C:\\Temp\\tune.mid"}) {
    EXPECT_FALSE(IsReservedDeviceName(file)) << std::wstring(file).size();
  }
}

TEST(Win32Text, InstanceMutexNameDependsOnThePathOnly) {
  const std::wstring a = InstanceMutexName(L"c:\\windows\\system32\\show.scr");
  EXPECT_EQ(a.rfind(L"Local\\slidesaver-", 0), 0u);
  EXPECT_EQ(a.size(), std::wstring(L"Local\\slidesaver-").size() + 16);
  EXPECT_EQ(a, InstanceMutexName(L"c:\\windows\\system32\\show.scr"));
  EXPECT_NE(a, InstanceMutexName(L"c:\\windows\\system32\\other.scr"));
  // Only the low 16 bits of a unit count: the hash is the same where wchar_t is wider.
  EXPECT_NE(InstanceMutexName(L"c:\\\u30B9.scr"), InstanceMutexName(L"c:\\\u30B8.scr"));
}

}  // namespace
}  // namespace slidesaver::win32
