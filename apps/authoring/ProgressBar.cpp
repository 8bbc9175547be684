/*
 * Counts finished steps under a mutex and redraws one terminal line in place, with a carriage
 * return before the text and an erase-to-end after it. Step limits how often Draw runs, and Line
 * builds the text from plain numbers without touching the object's state.
 */
#include "authoring/ProgressBar.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace slidesaver::authoring {

ProgressBar::ProgressBar(std::size_t total, bool enabled, std::ostream& out)
    : total_(total), enabled_(enabled && total > 0), out_(out) {}

ProgressBar::~ProgressBar() {
  if (enabled_) out_ << "\r\x1B[K" << std::flush;
}

void ProgressBar::Step() {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++done_;
  const auto now = std::chrono::steady_clock::now();
  // The final step is drawn even within 100 ms of the last drawing, so the full count is shown.
  if (enabled_ && (now - drawn_ >= std::chrono::milliseconds(100) || done_ == total_)) {
    drawn_ = now;
    Draw();
  }
}

void ProgressBar::Draw() {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  out_ << "\r" << Line(done_, total_, seconds, 72) << "\x1B[K" << std::flush;
}

std::string ProgressBar::Line(std::size_t done, std::size_t total, double seconds, std::size_t width) {
  char tail[64];
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  if (done > 0 && rate > 0) {
    // With 37 of 100 done at 12.4/s, 63 / 12.4 rounds to 5 seconds, shown as 0:05.
    const long left = std::lround(static_cast<double>(total - done) / rate);
    std::snprintf(tail, sizeof tail, " %6.1f/s %3ld:%02ld left", rate, left / 60, left % 60);
  } else {
    std::snprintf(tail, sizeof tail, "      -/s    -:-- left");
  }
  const std::string count = std::to_string(done) + "/" + std::to_string(total);
  const std::size_t fixed = count.size() + 4 + std::string(tail).size();
  const std::size_t bar = width > fixed + 10 ? width - fixed : 10;
  // Multiplying first keeps the integer division from giving 0 until the end: a bar of 41 at
  // 37/100 fills 15. done must not exceed total, or bar - filled wraps.
  const std::size_t filled = total > 0 ? bar * done / total : bar;
  return count + " [" + std::string(filled, '#') + std::string(bar - filled, '-') + "] " + tail;
}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace slidesaver::authoring
