#include "effects/EffectArithmetic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace slidesaver {
namespace {

TEST(RoundHalfEven, RoundsToNearestWithHalvesToEven) {
  struct Case {
    double value;
    std::int32_t expected;
  };
  const Case cases[] = {
      {0.0, 0},    {2.5, 2},     {3.5, 4},       {-0.5, 0},  {-1.5, -2},  {-2.5, -2},  {0.5, 0},
      {1.5, 2},    {319.5, 320}, {8.3, 8},       {157.7, 158}, {-49.2, -49}, {2.4999999, 2}, {2.5000001, 3},
      {0.49999999999999994, 0},  {-0.49999999999999994, 0},  {-3.7, -4},  {766.9998779296875, 767},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.expected) << c.value;
}

TEST(RoundHalfEven, HoldsOutOfRangeValuesAtTheEnds) {
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(RoundHalfEven(1e12), kMax);
  EXPECT_EQ(RoundHalfEven(-1e12), kMin);
  EXPECT_EQ(RoundHalfEven(std::numeric_limits<double>::infinity()), kMax);
  EXPECT_EQ(RoundHalfEven(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(RoundHalfEven(2147483646.5), 2147483646);
}

std::vector<float> Values(FloatCounter counter) {
  std::vector<float> values;
  for (; counter.Running() && values.size() < 10000; counter.Advance()) values.push_back(counter.Value());
  return values;
}

TEST(FloatCounter, ExactStepsLandOnTheEnd) {
  const std::vector<float> values = Values(FloatCounter(320, 320 / 20.0));
  ASSERT_EQ(values.size(), 21u);
  for (std::size_t k = 0; k < values.size(); ++k) EXPECT_EQ(values[k], 16.0f * static_cast<float>(k));
}

TEST(FloatCounter, AccumulatedRoundingDecidesTheLastFrame) {
  // 639 / 20 rounded to float: the 21st sum passes 639 by a hair.
  const std::vector<float> narrow = Values(FloatCounter(639, 639 / 20.0));
  ASSERT_EQ(narrow.size(), 20u);
  EXPECT_EQ(narrow[19], 607.0501098632812f);
  // 767 / 20: the 21st sum stays just below 767.
  const std::vector<float> wide = Values(FloatCounter(767, 767 / 20.0));
  ASSERT_EQ(wide.size(), 21u);
  EXPECT_EQ(static_cast<double>(wide[20]), 766.9998779296875);
  // The step is rounded to float once, before the first frame.
  EXPECT_EQ(FloatCounter(639, 639 / 20.0).Step(), 31.950000762939453f);
}

TEST(FloatCounter, StepDirectionDecidesTheTest) {
  // A negative step with a positive end fails the first test: no frame.
  EXPECT_TRUE(Values(FloatCounter(19, 19 / 20.0 - 1.0)).empty());
  // A negative step with end 0 runs the frame at 0 only.
  EXPECT_EQ(Values(FloatCounter(0, -1.0)), std::vector<float>{0.0f});
  // A negative step with a negative end counts down to it.
  const std::vector<float> down = Values(FloatCounter(-1.0, -1.0 / 20.0));
  // (the 21st sum falls a hair below -1, so 20 frames)
  ASSERT_EQ(down.size(), 20u);
  EXPECT_NEAR(down.back(), -0.95f, 1e-5f);
  // A step of 0 or more with a negative end runs nothing.
  EXPECT_TRUE(Values(FloatCounter(-1.0, 0.05)).empty());
}

TEST(FloatCounter, ACounterThatCannotMoveEndsAfterOneFrame) {
  EXPECT_EQ(Values(FloatCounter(20, 0.0)), std::vector<float>{0.0f});
  EXPECT_EQ(Values(FloatCounter(0, 0.0)), std::vector<float>{0.0f});
}

TEST(IntegerCounter, RunsFirstToLastInclusive) {
  std::vector<std::int32_t> values;
  for (IntegerCounter counter(0, 24); counter.Running(); counter.Advance()) values.push_back(counter.Value());
  ASSERT_EQ(values.size(), 25u);
  EXPECT_EQ(values.front(), 0);
  EXPECT_EQ(values.back(), 24);
}

}  // namespace
}  // namespace slidesaver
