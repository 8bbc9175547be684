/*
 * Reads the data block of one show and prints it as a table or as JSON. Failure to open the file
 * or to read its block puts the reason on stderr and returns 1, with nothing on stdout.
 */
#include <iostream>

#include "AuthoringHost.h"
#include "CommandLine.h"
#include "CommandTables.h"
#include "Commands.h"
#include "ShowFile.h"
#include "ShowInfo.h"

namespace slidesaver::tool {

int InfoCommand(const std::vector<std::string>& args) {
  const CommandLine line(kInfoSyntax, args);
  if (line.Help()) {
    std::cout << HelpText(kInfoSyntax);
    return 0;
  }
  const std::filesystem::path path = authoring::PathFromUtf8(line.Positional(1, "SHOW")[0]);
  std::string reason;
  const std::unique_ptr<ReadableFile> file = authoring::OpenShowFile(path, reason);
  if (!file) {
    std::cerr << "no readable show data block: " << reason << "\n";
    return 1;
  }
  const ShowReadResult result = ReadShowData(*file);
  if (!result.Ok()) {
    std::cerr << "no readable show data block: " << result.Reason << "\n";
    return 1;
  }
  // Both printers take the open file besides the record, so it must stay open until they return.
  if (line.Flag("--json")) {
    std::cout << authoring::ShowInfoJson(result.Show, *file).dump() << "\n";
  } else {
    std::cout << authoring::ShowInfoTable(result.Show, *file);
  }
  return 0;
}

}  // namespace slidesaver::tool
