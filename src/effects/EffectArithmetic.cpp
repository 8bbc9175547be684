/*
 * Rounds by flooring and inspecting the fraction, once NaN and out-of-range values, undefined in
 * the final cast, are dealt with.
 */
#include "effects/EffectArithmetic.h"

#include <cmath>
#include <limits>

namespace slidesaver {

std::int32_t RoundHalfEven(double value) {
  constexpr double kLowest = std::numeric_limits<std::int32_t>::min();
  constexpr double kHighest = std::numeric_limits<std::int32_t>::max();
  if (std::isnan(value)) return 0;
  if (value <= kLowest) return std::numeric_limits<std::int32_t>::min();
  if (value >= kHighest) return std::numeric_limits<std::int32_t>::max();
  double whole = std::floor(value);
  const double fraction = value - whole;  // exact: |value| < 2^31
  // At a half only an odd floor moves up: -0.5 floors to -1 and gives 0.
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return static_cast<std::int32_t>(whole);
}

}  // namespace slidesaver
