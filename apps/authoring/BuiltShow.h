// What a show builder (a manifest, a folder show's plan) makes of its inputs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "show/ShowData.h"

namespace slidesaver::authoring {

struct BuiltShow {
  ShowData show;                      // a folder show's plan: the block's head, its slides still to come
  std::vector<std::string> warnings;  // what the user is told; the show is made all the same
  // Every file read (the manifest, the music, each picture), for RefuseOutputOverInputs.
  std::vector<std::filesystem::path> inputsRead;
};

}  // namespace slidesaver::authoring
