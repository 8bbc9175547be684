// slidesaver-tool: makes shows (pack, demo), inspects them (info) and renders
// them to pictures on the headless platform (render) and installs them as
// the desktop's screen saver (install, uninstall).
#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "AuthoringHost.h"
#include "CommandLine.h"
#include "CommandTables.h"
#include "Commands.h"
#include "ShowFile.h"

namespace {

namespace fs = std::filesystem;

// For a folder or picture typed where the command goes, how to make a show of
// it; empty for anything else.
std::string NotACommandAdvice(const std::string& argument) {
  using namespace slidesaver;
  // A leading dash means a mistyped option, which is left to the unknown command error.
  if (argument.empty() || argument[0] == '-') return "";
  const fs::path path = authoring::PathFromUtf8(argument);
  std::error_code error;
  // The error_code overloads make a path that cannot be examined count as neither folder nor file,
  // where the others would throw.
  const bool folder = fs::is_directory(path, error);
  if (!folder && !fs::is_regular_file(path, error)) return "";
  const fs::path whole = fs::absolute(path, error).lexically_normal();
  fs::path holder = folder ? whole : whole.parent_path();
  // A trailing separator leaves an empty last part: "/home/u/photos/" must become "/home/u/photos"
  // before its name can be taken. A root folder still has no name after this, hence "slides"
  // below.
  if (holder.filename().empty()) holder = holder.parent_path();
  const fs::path stem = holder.filename().empty() ? fs::path("slides") : holder.filename();
  // The show goes beside a folder but next to a file: "/home/u/photos" gives "/home/u/photos.scr",
  // while "/home/u/photos/a.jpg" gives "/home/u/photos/photos.scr".
  fs::path show = (folder ? holder.parent_path() : holder) / stem;
  // Appended, not substituted, so a folder "trip.one" gives "trip.one.scr" and keeps its whole
  // name.
  show += ".scr";
  std::string advice = "\"" + argument + "\" is a " + (folder ? "folder" : "file") +
                       ", not a command. To make a show of " + (folder ? "its pictures" : "it") + ", ";
#ifdef _WIN32
  advice += "drop it onto slidesaver-tool.exe in Explorer, or run ";
#else
  advice += "run ";
#endif
  return advice + "slidesaver-tool pack \"" + argument + "\" --out \"" + authoring::Utf8FromPath(show) + "\"";
}

}  // namespace

// Runs the command named by the first argument and hands it the rest. Exit status 2 means the
// command line was wrong, 1 that the work failed; otherwise the command's own result is returned.
int slidesaver::tool::RunTool(std::vector<std::string> args) {
  using namespace slidesaver;
  if (args.empty()) {
    std::cerr << "slidesaver-tool: no command given (try slidesaver-tool --help)\n";
    return 2;
  }
  const std::string command = args.front();
  const std::vector<const tool::CommandSyntax*> commands = tool::ToolCommands();
  args.erase(args.begin());
  try {
    if (command == "--help" || command == "-h" || command == "help") {
      std::cout << tool::ToolHelpText(commands);
      return 0;
    }
    if (command == "pack") return tool::PackCommand(args);
    if (command == "info") return tool::InfoCommand(args);
    if (command == "render") return tool::RenderCommand(args);
    if (command == "demo") return tool::DemoCommand(args);
    if (command == "install") return tool::InstallCommand(args);
    if (command == "uninstall") return tool::UninstallCommand(args);
    // Tried only after the command names, so "pack" stays a command even where a folder has that
    // name.
    if (const std::string advice = NotACommandAdvice(command); !advice.empty()) {
      std::cerr << "slidesaver-tool: " << advice << "\n";
      return 2;
    }
    throw tool::UsageError("unknown command \"" + command + "\"");
  } catch (const tool::UsageError& e) {
    // Points to the help that fits: a usage error in render suggests "render --help", an unknown
    // command the general "--help".
    const bool known = std::any_of(commands.begin(), commands.end(),
                                   [&](const tool::CommandSyntax* syntax) { return syntax->name == command; });
    std::cerr << "slidesaver-tool: " << e.what() << " (try slidesaver-tool " << (known ? command + " " : "")
              << "--help)\n";
    return 2;
  } catch (const authoring::AuthoringError& e) {
    std::cerr << "slidesaver-tool: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    // Takes what the commands let through from the standard library, such as a filesystem error
    // from fs::absolute.
    std::cerr << "slidesaver-tool: " << e.what() << "\n";
    return 1;
  }
}
