#include "player/Form1.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "effects/EffectModule.h"
#include "platform/Centring.h"
#include "platform/PictureFormat.h"
#include "platform/ShowFailure.h"
#include "player/BackgroundMusic.h"
#include "player/ShowProgress.h"
#include "player/SlidePictures.h"

namespace slidesaver {

Form1::Form1(Platform& platform, ProgramState& state, std::function<void()> onUnload)
    : platform_(platform), state_(state), onUnload_(std::move(onUnload)) {}

Form1::~Form1() {
  if (windowCreated_) platform_.DestroyShowWindow();
}

void Form1::Open() {
  platform_.CreateShowWindow(*this);
  windowCreated_ = true;
  Form_Load();
}

void Form1::Close() {
  Form_Unload();
  if (windowCreated_) {
    windowCreated_ = false;
    platform_.DestroyShowWindow();
  }
}

Point Form1::CanvasPosition(int screenWidth, int screenHeight, int pictureWidth, int pictureHeight) {
  return Point{CentredStart(screenWidth, pictureWidth), CentredStart(screenHeight, pictureHeight)};
}

void Form1::LayOut() {
  const ShowData& show = state_.ShowData;
  const std::int64_t w = show.PictureWidth;
  const std::int64_t h = show.PictureHeight;
  if (w < 0 || h < 0 || w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels) {
    throw ShowFailure("The canvas size " + std::to_string(w) + " x " + std::to_string(h) + " is out of range.",
                      "Form1");
  }
  const ScreenSize screen = platform_.GetScreenSize();
  const Point place = CanvasPosition(screen.Width, screen.Height, show.PictureWidth, show.PictureHeight);
  Picture1.Place(place.x, place.y, show.PictureWidth, show.PictureHeight);
  Picture1.SetBackColor(show.BackColor);
  platform_.PlaceCanvas(Picture1.Left(), Picture1.Top(), Picture1.Width(), Picture1.Height());
  for (Surface* buffer : {&NowPicture, &NextPicture}) {
    buffer->SetBackColor(Picture1.BackColor());
    buffer->Place(0, 0, Picture1.Width(), Picture1.Height());
  }
}

void Form1::HideCursor() {
  while (platform_.ShowCursor(false) >= 0) {
  }
}

void Form1::RestoreCursor() {
  while (platform_.ShowCursor(true) < 0) {
  }
}

// The show procedure. The numbered comments below are its steps, in the order
// it takes them and under their own numbers, so that the code can be checked
// against the procedure step by step.
void Form1::Form_Load() {
  try {
    // 1. The music's reply buffer.
    BackgroundMusic music(platform_, state_.MusicFolder(), state_.ShowData.BgmFileName);
    // Where the show's last run left off: the slide it begins at.
    ShowProgress progress(platform_, state_.ShowData);
    // 2. Every picture checked and, as far as the budget holds them, decoded
    // before anything is shown; a larger show's are decoded ahead from here.
    // (Held in the try, so that a failure stops the decoding before its box.)
    const std::uint64_t available = platform_.AvailableMemory();
    SlidePictures Pictures(platform_, state_.ShowData, state_.TempDir, PictureBudget(available),
                           platform_.DecodeThreads(), available / 2, progress.StartingSlide());
    LayOut();                                // 3.
    HideCursor();                            // 4.
    platform_.ShowWindow();                  // 5.
    platform_.RedrawWindow();
    platform_.DoEvents(1);                   // 6.
    platform_.SetWindowTopMost();            // 7.
    state_.EndFlag = 0;                      // 8.
    NowIndex = progress.StartingSlide();     // 9.
    StartCursor = platform_.GetCursorPos();  // 10.
    Picture1.Clear();                        // 11.
    music.Start();                           // 12.

    const ShowData& show = state_.ShowData;
    EffectContext effects{platform_, state_.EndFlag, state_.Random};
    while (state_.EndFlag != kStop) {
      const SlideInfo& slide = show.Slides[static_cast<std::size_t>(NowIndex)];
      // 13. Paint and show.
      const PictureRef picture = Pictures.At(NowIndex);
      Picture1.DrawPicture(*picture, slide.OffsetX, slide.OffsetY);
      platform_.PresentCanvas(Picture1);
      progress.Shown(NowIndex);
      // 14. Display wait: elapsed ticks modulo 2^32 against ShowTime.
      const std::uint32_t start = platform_.GetTickCount();
      for (;;) {
        const std::uint32_t elapsed = platform_.GetTickCount() - start;
        if (static_cast<std::int64_t>(elapsed) > static_cast<std::int64_t>(slide.ShowTime)) break;
        // The yield may wait for input until the deadline, at most a second at a time.
        platform_.DoEvents(static_cast<std::uint32_t>(
            std::min<std::int64_t>(std::int64_t{slide.ShowTime} + 1 - elapsed, 1000)));
        if (state_.EndFlag == kStop) break;
      }
      // 15. The outgoing buffer.
      NowPicture.ClearAndDrawPicture(*picture, slide.OffsetX, slide.OffsetY);
      // 16. Advance.
      const std::int32_t outgoing = NowIndex;
      NowIndex = (NowIndex == show.SlideCount - 1) ? 0 : NowIndex + 1;
      // 17. The incoming buffer.
      const SlideInfo& next = show.Slides[static_cast<std::size_t>(NowIndex)];
      NextPicture.ClearAndDrawPicture(*Pictures.At(NowIndex), next.OffsetX, next.OffsetY);
      // 18. Transition chosen by the outgoing slide.
      const std::int32_t effectNo = show.Slides[static_cast<std::size_t>(outgoing)].EffectNo;
      if (effectNo == 0) {
        Picture1.DrawPicture(NextPicture.Image(), 0, 0);
      } else if (const EffectInfo* effect = FindEffect(effectNo)) {
        effect->run(effects, Picture1, NowPicture, NextPicture);
      }
      // What is decoded ahead from here is decoded while the slide waits,
      // not while a transition draws.
      Pictures.MoveTo(NowIndex);
      music.Check();          // 19.
      platform_.DoEvents(1);  // 20.
    }
    music.Close();    // 21.
    RestoreCursor();  // 22.
  } catch (const StopBeforeShow&) {
    // Asked to end while the pictures were decoded: nothing was shown.
  } catch (const ShowFailure& failure) {
    platform_.ShowMessageBox("不明のエラーが発生しました。\r\n" + failure.Description() + "\r\n" + failure.Source(),
                             "エラー", MessageIcon::Warning);
  } catch (const std::bad_alloc&) {
    platform_.ShowMessageBox("不明のエラーが発生しました。\r\nOut of memory.\r\nslidesaver", "エラー",
                             MessageIcon::Warning);
  } catch (const std::exception& failure) {
    platform_.ShowMessageBox(std::string("不明のエラーが発生しました。\r\n") + failure.what() + "\r\nslidesaver",
                             "エラー", MessageIcon::Warning);
  }
}

void Form1::Form_Unload() {
  if (onUnload_) {
    try {
      onUnload_();
    } catch (...) {
      // A file that cannot be removed stays; the window closes all the same.
    }
  }
}

void Form1::Form_KeyDown() { state_.EndFlag = kStop; }
void Form1::Picture1_KeyDown() { state_.EndFlag = kStop; }
void Form1::Form_MouseDown() { state_.EndFlag = kStop; }
void Form1::Picture1_MouseDown() { state_.EndFlag = kStop; }
void Form1::Form_MouseMove() { MovedTest(); }
void Form1::Picture1_MouseMove() { MovedTest(); }

void Form1::MovedTest() {
  const Point now = platform_.GetCursorPos();
  if (now.x != StartCursor.x || now.y != StartCursor.y) state_.EndFlag = kStop;
}

bool Form1::OverCanvas(Point where) const {
  return where.x >= Picture1.Left() && where.y >= Picture1.Top() &&
         static_cast<std::int64_t>(where.x) < static_cast<std::int64_t>(Picture1.Left()) + Picture1.Width() &&
         static_cast<std::int64_t>(where.y) < static_cast<std::int64_t>(Picture1.Top()) + Picture1.Height();
}

void Form1::KeyDown() {
  if (OverCanvas(platform_.GetCursorPos())) {
    Picture1_KeyDown();
  } else {
    Form_KeyDown();
  }
}

void Form1::MouseDown(Point where) {
  if (OverCanvas(where)) {
    Picture1_MouseDown();
  } else {
    Form_MouseDown();
  }
}

void Form1::MouseMove(Point where) {
  if (OverCanvas(where)) {
    Picture1_MouseMove();
  } else {
    Form_MouseMove();
  }
}

void Form1::StopRequested() { state_.EndFlag = kStop; }

}  // namespace slidesaver
