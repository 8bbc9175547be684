// The Linux player: the way of running chosen from the arguments and the
// environment, the SDL platform made for it, handed to start-up.
#include <cstdlib>
#include <string>
#include <vector>

#include "PlayerMark.h"
#include "WayOfRunning.h"
#include "platform/sdl/SdlPlatform.h"
#include "player/ProgramState.h"
#include "startup/Module1.h"

SLIDESAVER_DEFINE_PLAYER_MARK("linux");

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  slidesaver::WayOfRunning way = slidesaver::ChooseWayOfRunning(args, std::getenv("XSCREENSAVER_WINDOW"));
  slidesaver::sdl::SdlPlatform platform(std::move(way.argumentText), way.host);
  slidesaver::ProgramState state;
  slidesaver::Main(platform, state);
  return 0;
}
