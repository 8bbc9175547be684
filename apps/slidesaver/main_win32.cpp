// The Windows screen saver's entry point: the Win32 platform hands the
// process to start-up.
#include "PlayerMark.h"
#include "platform/win32/Win32Platform.h"
#include "player/ProgramState.h"
#include "startup/Module1.h"

SLIDESAVER_DEFINE_PLAYER_MARK("windows");

// WinMain as the system declares it; the command line is read through the
// platform, so the arguments go unused and no system header is needed here.
struct HINSTANCE__;
extern "C" int __stdcall WinMain(HINSTANCE__* /*instance*/, HINSTANCE__* /*previous*/, char* /*commandLine*/,
                                 int /*show*/) {
  slidesaver::Win32Platform platform;
  slidesaver::ProgramState state;
  slidesaver::Main(platform, state);
  return 0;
}
