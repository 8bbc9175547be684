// The Linux player: the SDL platform handed to start-up.
#include "platform/sdl/SdlPlatform.h"
#include "player/ProgramState.h"
#include "startup/Module1.h"

int main(int argc, char** argv) {
  slidesaver::sdl::SdlPlatform platform(argc, argv);
  slidesaver::ProgramState state;
  slidesaver::Main(platform, state);
  return 0;
}
