// Helpers of the tool tests: scratch directories, files, and running the tool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <random>
#include <string>
#include <vector>

namespace slidesaver::tooltest {

namespace fs = std::filesystem;

// A fresh directory, removed with everything in it at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    std::random_device device;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const fs::path candidate = fs::temp_directory_path() / ("slidesaver-tool-test-" + std::to_string(device()));
      if (fs::create_directory(candidate)) path_ = candidate;
    }
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& Path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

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
inline ToolRun RunTool(const std::string& arguments, const std::string& environment = "") {
  ScratchDir capture;
  const std::string command = (environment.empty() ? "" : "env " + environment + " ") + Quote(SLIDESAVER_TOOL) + " " + arguments + " >" + Quote((capture / "out").string()) +
                              " 2>" + Quote((capture / "err").string());
  const int status = std::system(command.c_str());
  ToolRun run;
  // The shell's wait status: normal exit in the low byte 0, the code above it.
  if (status != -1 && (status & 0x7F) == 0) run.exitCode = (status >> 8) & 0xFF;
  run.out = ReadFile(capture / "out");
  run.err = ReadFile(capture / "err");
  return run;
}

}  // namespace slidesaver::tooltest
