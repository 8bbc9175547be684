// The tool's entry on Linux: the arguments as they are.
#include <string>
#include <vector>

#include "Commands.h"
#include "platform/sdl/SdlScreenSize.h"

namespace slidesaver::tool {

std::filesystem::path DefaultPlayerBeside(const std::filesystem::path& tool) {
  return (tool.parent_path() / ".." / "slidesaver" / "slidesaver").lexically_normal();
}

std::optional<std::pair<int, int>> PrimaryScreenSize() { return sdl::CurrentScreenSize(); }

}  // namespace slidesaver::tool

int main(int argc, char** argv) { return slidesaver::tool::RunTool(std::vector<std::string>(argv + 1, argv + argc)); }
