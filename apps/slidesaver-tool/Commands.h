// The tool's subcommands. Each returns the exit status; failures are thrown
// as AuthoringError (status 1) or UsageError (status 2) and printed by main.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace slidesaver::tool {

int PackCommand(const std::vector<std::string>& args);
int InfoCommand(const std::vector<std::string>& args);
int RenderCommand(const std::vector<std::string>& args);
int DemoCommand(const std::vector<std::string>& args);
int InstallCommand(const std::vector<std::string>& args);
int UninstallCommand(const std::vector<std::string>& args);

// Runs the command named by args[0] with the rest; prints failures; returns the exit status.
int RunTool(std::vector<std::string> args);

// The player built beside the tool: on Linux ../lib/slidesaver/slidesaver
// from an installed tool's bin/, else ../slidesaver/slidesaver from the
// tool's directory (the build tree); on Windows slidesaver.scr in the tool's own directory on Windows,
// else ../slidesaver/slidesaver.scr (the build tree).
std::filesystem::path DefaultPlayer();
std::filesystem::path DefaultPlayerBeside(const std::filesystem::path& tool);
// The primary screen's size in real pixels, for --canvas screen and drops
// (SDL2's first display on Linux, the system metrics of a DPI-aware process on
// Windows); nothing when there is no display.
std::optional<std::pair<int, int>> PrimaryScreenSize();
// --player if given, else the default; an error when it does not exist.
std::filesystem::path PlayerFrom(const std::string& option);

}  // namespace slidesaver::tool
