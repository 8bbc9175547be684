// A one-line progress bar while pictures are prepared: the count, the rate
// and the time left, drawn on the stream it is given. The tool draws it on
// stderr, and only when that is a terminal (StderrIsTerminal), so that
// scripts and logs see nothing but errors.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <ostream>

namespace slidesaver::authoring {

class ProgressBar {
 public:
  // out is drawn on only when enabled; see StderrIsTerminal.
  ProgressBar(std::size_t total, bool enabled, std::ostream& out);
  ~ProgressBar();  // clears the line
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // One more done; safe from several threads. Redrawn at most 10 times a second.
  void Step();

  // "  37/100 [#######-------------]  12.4/s  0:05 left", fitted in width columns.
  static std::string Line(std::size_t done, std::size_t total, double seconds, std::size_t width);

 private:
  void Draw();

  std::size_t total_;
  bool enabled_;
  std::ostream& out_;
  std::mutex mutex_;
  std::size_t done_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point drawn_{};
};

bool StderrIsTerminal();

}  // namespace slidesaver::authoring
