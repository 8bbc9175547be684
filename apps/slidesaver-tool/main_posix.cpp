// The tool's entry on Linux: the arguments as they are.
#include <string>
#include <vector>

#include "Commands.h"
#include "platform/sdl/SdlScreenSize.h"

namespace slidesaver::tool {

// Installed, the tool is PREFIX/bin/slidesaver-tool and the player
// PREFIX/lib/slidesaver/slidesaver; in the build tree the tool is
// apps/slidesaver-tool/slidesaver-tool and the player apps/slidesaver/slidesaver.
std::filesystem::path DefaultPlayerBeside(const std::filesystem::path& tool) {
  const std::filesystem::path folder = tool.parent_path();
  if (folder.filename() == "bin") return (folder / ".." / "lib" / "slidesaver" / "slidesaver").lexically_normal();
  return (folder / ".." / "slidesaver" / "slidesaver").lexically_normal();
}

std::optional<std::pair<int, int>> PrimaryScreenSize() { return sdl::CurrentScreenSize(); }

}  // namespace slidesaver::tool

int main(int argc, char** argv) { return slidesaver::tool::RunTool(std::vector<std::string>(argv + 1, argv + argc)); }
