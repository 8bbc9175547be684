// slidesaver-tool: makes shows (pack, demo), inspects them (info) and renders
// them to pictures on the headless platform (render) and installs them as
// the desktop's screen saver (install, uninstall).
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "authoring/AuthoringError.h"

namespace {

constexpr const char* kUsage =
    "usage: slidesaver-tool COMMAND [ARGS]\n"
    "\n"
    "Makes and inspects slide-show screen savers: a show is the player program\n"
    "with a show data block appended.\n"
    "\n"
    "commands:\n"
    "  pack PICTURES... --out SHOW [options]        build a show from picture files and folders\n"
    "  pack MANIFEST --out SHOW [--player PLAYER]   build a show from a JSON manifest\n"
    "  info [--json] SHOW                           print a show's header and slides\n"
    "  render SHOW --out DIR [options]              run the show headless, one PNG per frame\n"
    "  demo --out SHOW [--player PLAYER]            make the demo show\n"
    "  install SHOW [--xscreensaver] [--mate]       make a show the desktop's screen saver\n"
    "  uninstall SHOW [--xscreensaver] [--mate]     take it out again\n"
    "\n"
    "'slidesaver-tool COMMAND --help' describes each command.\n";

}  // namespace

int slidesaver::tool::RunTool(std::vector<std::string> args) {
  using namespace slidesaver;
  if (args.empty()) {
    std::cerr << "slidesaver-tool: no command given (try slidesaver-tool --help)\n";
    return 2;
  }
  const std::string command = args.front();
  args.erase(args.begin());
  try {
    if (command == "--help" || command == "-h" || command == "help") {
      std::cout << kUsage;
      return 0;
    }
    if (command == "pack") return tool::PackCommand(args);
    if (command == "info") return tool::InfoCommand(args);
    if (command == "render") return tool::RenderCommand(args);
    if (command == "demo") return tool::DemoCommand(args);
    if (command == "install") return tool::InstallCommand(args);
    if (command == "uninstall") return tool::UninstallCommand(args);
    throw tool::UsageError("unknown command \"" + command + "\"");
  } catch (const tool::UsageError& e) {
    std::cerr << "slidesaver-tool: " << e.what() << " (try slidesaver-tool "
              << (command.empty() || command[0] == '-' ? "" : command + " ") << "--help)\n";
    return 2;
  } catch (const authoring::AuthoringError& e) {
    std::cerr << "slidesaver-tool: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "slidesaver-tool: " << e.what() << "\n";
    return 1;
  }
}
