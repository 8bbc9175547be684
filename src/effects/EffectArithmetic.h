// The arithmetic every transition shares: how a fractional value becomes a
// pixel, and how a frame counter runs. Effects never round on their own.
#pragma once

#include <cfloat>
#include <cstdint>

namespace slidesaver {

// A float sum must be rounded to float once, not carried in wider registers,
// or the counters would take other values (and other frame counts).
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must be evaluated in float");

// The nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4,
// -0.5 -> 0). Callers pass a whole expression evaluated in double precision;
// values beyond the 32-bit range are held at its ends, NaN gives 0.
std::int32_t RoundHalfEven(double value);

// A frame counter that runs first, first + 1, ..., last.
class IntegerCounter {
 public:
  IntegerCounter(std::int32_t first, std::int32_t last) : value_(first), last_(last) {}
  bool Running() const { return value_ <= last_; }
  std::int32_t Value() const { return value_; }
  void Advance() { ++value_; }

 private:
  std::int32_t value_;
  std::int32_t last_;
};

// A 32-bit float counter from 0 towards an end in steps. End and step are
// given in double precision and each rounded to float once; the counter starts
// at 0.0f and after every frame becomes float(counter + step). It runs while
// counter <= end for a step of 0 or more, while counter >= end for a negative
// step, so the accumulated rounding decides the number of frames.
//
// A counter that an advance leaves where it was (a step of 0, or one too small
// to move the sum) would repeat its frame for ever: its loop ends after that
// frame, so such a loop draws the frame of its current value once.
class FloatCounter {
 public:
  FloatCounter(double end, double step)
      : end_(static_cast<float>(end)), step_(static_cast<float>(step)) {}

  bool Running() const {
    if (stalled_) return false;
    return step_ >= 0.0f ? value_ <= end_ : value_ >= end_;
  }
  float Value() const { return value_; }
  void Advance() {
    const float next = value_ + step_;
    stalled_ = next == value_;
    value_ = next;
  }

  float End() const { return end_; }
  float Step() const { return step_; }

 private:
  float value_ = 0.0f;
  float end_;
  float step_;
  bool stalled_ = false;
};

}  // namespace slidesaver
