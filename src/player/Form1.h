// The show window: the canvas and its two hidden buffers, the show procedure
// and the stop-input handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Platform.h"
#include "platform/Surface.h"
#include "player/ProgramState.h"

namespace slidesaver {

class Form1 : private InputSink {
 public:
  // onUnload runs in Form_Unload (start-up removes the extracted pictures there).
  Form1(Platform& platform, ProgramState& state, std::function<void()> onUnload = {});
  ~Form1();
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  // Creates the window and runs its load handler, Form_Load: returns when the
  // show has ended.
  void Open();
  // Runs the unload handler and destroys the window.
  void Close();

  // The show procedure.
  void Form_Load();
  void Form_Unload();

  // Stop input: each raises EndFlag, the moves only once the cursor has left StartCursor.
  void Form_KeyDown();
  void Picture1_KeyDown();
  void Form_MouseDown();
  void Picture1_MouseDown();
  void Form_MouseMove();
  void Picture1_MouseMove();

  // The layout of the canvas on a screen: each half truncated on its own.
  static Point CanvasPosition(int screenWidth, int screenHeight, int pictureWidth, int pictureHeight);

  Surface Picture1;     // the canvas
  Surface NowPicture;   // the outgoing slide
  Surface NextPicture;  // the incoming slide
  std::int32_t NowIndex = 0;
  Point StartCursor;

 private:
  // InputSink: events from the yields, routed by whether the pointer is over the canvas.
  void KeyDown() override;
  void MouseDown(Point where) override;
  void MouseMove(Point where) override;
  void StopRequested() override;
  bool OverCanvas(Point where) const;

  void LayOut();
  void HideCursor();
  void RestoreCursor();
  void MovedTest();

  Platform& platform_;
  ProgramState& state_;
  std::function<void()> onUnload_;
  bool windowCreated_ = false;
};

}  // namespace slidesaver
