// The tool's subcommands. Each returns the exit status; failures are thrown
// as AuthoringError (status 1) or UsageError (status 2) and printed by main.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace slidesaver::tool {

int PackCommand(const std::vector<std::string>& args);
int InfoCommand(const std::vector<std::string>& args);
int RenderCommand(const std::vector<std::string>& args);
int DemoCommand(const std::vector<std::string>& args);
int InstallCommand(const std::vector<std::string>& args);
int UninstallCommand(const std::vector<std::string>& args);

// The player built beside the tool: ../slidesaver/slidesaver from the tool's directory.
std::filesystem::path DefaultPlayer();
// --player if given, else the default; an error when it does not exist.
std::filesystem::path PlayerFrom(const std::string& option);

}  // namespace slidesaver::tool
