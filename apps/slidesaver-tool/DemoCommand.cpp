/*
 * Turns the demo command's arguments into an output and a player path and passes them to
 * MakeDemoShow, after the player and the output have been checked.
 */
#include <iostream>

#include "AuthoringHost.h"
#include "CommandLine.h"
#include "CommandTables.h"
#include "Commands.h"
#include "DemoShow.h"
#include "ShowFile.h"

namespace slidesaver::tool {

int DemoCommand(const std::vector<std::string>& args) {
  const CommandLine line(kDemoSyntax, args);
  if (line.Help()) {
    std::cout << HelpText(kDemoSyntax);
    return 0;
  }
  // Zero positional arguments are expected, so there is nothing to describe.
  line.Positional(0, "");
  const std::filesystem::path out = authoring::PathFromUtf8(line.Required("--out"));
  const std::filesystem::path player = PlayerFrom(line.Value("--player").value_or(""));
  authoring::IdentifyPlayer(player);
  authoring::RefuseOutputOverInputs(out, {player});
  authoring::MakeDemoShow(player, out);
  return 0;
}

}  // namespace slidesaver::tool
