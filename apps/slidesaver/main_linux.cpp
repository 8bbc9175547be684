// The Linux player: the way of running chosen from the arguments and the
// environment, and the platform made for it (its own window through SDL, or
// a screen saver host's window through Xlib), handed to start-up.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "PlayerMark.h"
#include "WayOfRunning.h"
#include "platform/sdl/SdlPlatform.h"
#include "platform/x11/X11HostPlatform.h"
#include "player/ProgramState.h"
#include "startup/Module1.h"

SLIDESAVER_DEFINE_PLAYER_MARK("linux");

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  slidesaver::WayOfRunning way = slidesaver::ChooseWayOfRunning(args, std::getenv("XSCREENSAVER_WINDOW"));
  std::unique_ptr<slidesaver::Platform> platform;
  if (way.host) {
    platform = std::make_unique<slidesaver::x11::X11HostPlatform>(std::move(way.argumentText), *way.host);
  } else {
    platform = std::make_unique<slidesaver::sdl::SdlPlatform>(std::move(way.argumentText));
  }
  slidesaver::ProgramState state;
  slidesaver::Main(*platform, state);
  return 0;
}
