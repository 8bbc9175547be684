// The Linux player's choice between its own window and a host's window.
#include "WayOfRunning.h"

#include <gtest/gtest.h>

namespace slidesaver {
namespace {

struct Case {
  std::vector<std::string> args;
  const char* environment;  // $XSCREENSAVER_WINDOW
  std::string argumentText;
  bool host;
  unsigned long window;
  bool preview;
};

TEST(WayOfRunning, ArgumentsAndEnvironmentChooseTheWindow) {
  const Case cases[] = {
      // Its own window: the text goes to Main as it stands.
      {{"/S"}, nullptr, "/S", false, 0, false},
      {{"/c:1234"}, "0x400001", "/c:1234", false, 0, false},
      {{"/p", "5678"}, nullptr, "/p 5678", false, 0, false},
      {{}, nullptr, "", false, 0, false},
      {{"/S"}, "", "/S", false, 0, false},
      // xscreensaver: /S or -root with the window in the environment.
      {{"/S"}, "0x1a00003", "/S", true, 0x1a00003, false},
      {{"/sxyz"}, "27262979", "/S", true, 27262979, false},
      {{"-root"}, "0x1a00003", "/S", true, 0x1a00003, false},
      {{"--root"}, nullptr, "/S", true, 0, false},  // the root window
      // xsecurelock: -root, the window in decimal.
      {{"-root"}, "4194305", "/S", true, 4194305, false},
      // The settings' preview appends --window-id to the configured line.
      {{"/S", "--window-id", "0x3e00007"}, "0x1a00003", "/S", true, 0x3e00007, true},
      {{"-root", "-window-id", "65543"}, nullptr, "/S", true, 65543, true},
      {{"--window-id=0X3E00007"}, nullptr, "/S", true, 0x3e00007, true},
      // Decimal with leading zeros stays decimal: never octal.
      {{"--window-id", "0123"}, nullptr, "/S", true, 123, true},
      {{"--window-id", "08"}, nullptr, "/S", true, 8, true},
      {{"-root"}, "0099", "/S", true, 99, false},
      {{"--window-id", "4294967295"}, nullptr, "/S", true, 0xFFFFFFFFul, true},
      // A window that does not read as one: end at once, cover nothing.
      {{"/S", "--window-id"}, nullptr, "", false, 0, false},
      {{"/S", "--window-id", "0x"}, nullptr, "", false, 0, false},
      {{"--window-id", "12ab"}, nullptr, "", false, 0, false},
      {{"-window-id", "0"}, nullptr, "", false, 0, false},
      {{"-window-id", "-5"}, nullptr, "", false, 0, false},
      {{"-window-id", "0x1ffffffff"}, nullptr, "", false, 0, false},
      {{"-window-id", "4294967296"}, nullptr, "", false, 0, false},
      {{"-window-id", "0x0"}, nullptr, "", false, 0, false},
      {{"/S"}, "garbage", "", false, 0, false},
      {{"-root"}, "0xzz", "", false, 0, false},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    SCOPED_TRACE(name + "| env " + (c.environment ? c.environment : "(unset)"));
    const WayOfRunning way = ChooseWayOfRunning(c.args, c.environment);
    EXPECT_EQ(way.argumentText, c.argumentText);
    ASSERT_EQ(way.host.has_value(), c.host);
    if (c.host) {
      EXPECT_EQ(way.host->window, c.window);
      EXPECT_EQ(way.host->preview, c.preview);
    }
  }
}

}  // namespace
}  // namespace slidesaver
