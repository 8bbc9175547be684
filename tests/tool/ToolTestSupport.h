// Helpers of the tool tests: running the tool and quoting for its shell.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/Files.h"

namespace slidesaver::tooltest {

namespace fs = std::filesystem;

// The file helpers every suite shares.
using testing::ListDirectory;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

// For the shell: 'text' with every ' closed, escaped and reopened.
inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct ToolRun {
  int exitCode = -1;  // -1 when the tool did not exit normally
  std::string out;
  std::string err;
};

// Runs slidesaver-tool with already quoted arguments; environment, when
// given, is env(1)'s part before the program ("-u VAR NAME=value ...").
// program: another than the tool (its copy elsewhere, the idle watcher).
inline ToolRun RunTool(const std::string& arguments, const std::string& environment = "",
                       const fs::path& program = SLIDESAVER_TOOL) {
  ScratchDir capture;
  const std::string command = (environment.empty() ? "" : "env " + environment + " ") + Quote(program.string()) + " " + arguments + " >" + Quote((capture / "out").string()) +
                              " 2>" + Quote((capture / "err").string());
  const int status = std::system(command.c_str());
  ToolRun run;
  // The shell's wait status: normal exit in the low byte 0, the code above it.
  if (status != -1 && (status & 0x7F) == 0) run.exitCode = (status >> 8) & 0xFF;
  run.out = ReadFileBytes(capture / "out");
  run.err = ReadFileBytes(capture / "err");
  return run;
}

}  // namespace slidesaver::tooltest
