// The program-wide state: filled by start-up, read by the show and the effects.
// One instance lives for the process; tests make a fresh one per case.
#pragma once

#include <cstdint>
#include <string>

#include "effects/RandomSequence.h"
#include "show/ShowData.h"

namespace slidesaver {

struct ProgramState {
  slidesaver::ShowData ShowData;
  // The temporary directory, always ending in the path separator.
  std::string TempDir;
  // The folder of the music file, ending in the separator; TempDir when empty.
  std::string MusicDir;
  // 0 while the show runs, -1 once a stop has been requested.
  std::int16_t EndFlag = 0;
  // The random tiles' sequence, continued from one transition to the next.
  RandomSequence Random;

  const std::string& MusicFolder() const { return MusicDir.empty() ? TempDir : MusicDir; }
};

}  // namespace slidesaver
