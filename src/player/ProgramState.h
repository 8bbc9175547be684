// The program-wide state: filled by start-up, read by the show and the effects.
// One instance lives for the process; tests make a fresh one per case.
#pragma once

#include <cstdint>
#include <string>

#include "effects/RandomSequence.h"
#include "player/ShowData.h"

namespace slidesaver {

struct ProgramState {
  slidesaver::ShowData ShowData;
  // The temporary directory, always ending in the path separator.
  std::string TempDir;
  // 0 while the show runs, -1 once a stop has been requested.
  std::int16_t EndFlag = 0;
  // The random tiles' sequence, continued from one transition to the next.
  RandomSequence Random;
};

}  // namespace slidesaver
