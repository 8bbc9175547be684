// What must not outlive the process however it ends. A library that gives up
// calls exit() itself (Xlib when the X connection is lost, an OpenMP runtime
// that cannot start a thread): no destructor of main's runs then, and the
// show's normal end never comes. While an ExitCleanUp lives, its action runs
// on such an exit, once; when it goes (the normal end) it runs nothing.
#pragma once

#include <functional>

namespace slidesaver {

class ExitCleanUp {
 public:
  explicit ExitCleanUp(std::function<void()> action);
  ~ExitCleanUp();
  ExitCleanUp(const ExitCleanUp&) = delete;
  ExitCleanUp& operator=(const ExitCleanUp&) = delete;

 private:
  std::function<void()> action_;
  ExitCleanUp* previous_ = nullptr;  // the one armed before this one, run after it

  friend void RunExitCleanUps();
};

// Runs the actions of the ExitCleanUps alive, newest first, and disarms them
// (what exit() runs).
void RunExitCleanUps();

}  // namespace slidesaver
