// Every command's syntax: its usage, options and help, one table each (see
// CommandLine.h). The commands parse their arguments with these tables, and
// --help prints them.
#pragma once

#include <vector>

#include "CommandLine.h"

namespace slidesaver::tool {

extern const CommandSyntax kPackSyntax;
extern const CommandSyntax kInfoSyntax;
extern const CommandSyntax kRenderSyntax;
extern const CommandSyntax kDemoSyntax;
extern const CommandSyntax kInstallSyntax;
extern const CommandSyntax kUninstallSyntax;

// The commands in the order the tool's --help lists them.
std::vector<const CommandSyntax*> ToolCommands();

// pack's options that only pictures and folders take (a manifest says them itself).
bool PicturesOnlyOption(const OptionSyntax& option);

}  // namespace slidesaver::tool
