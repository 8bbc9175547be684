// Where a canvas starts when it is centred in a window or on a screen.
#pragma once

namespace slidesaver {

// The start of an inner span centred in an outer one: each half truncated on
// its own (outer / 2 - inner / 2), so an odd canvas in an even window sits a
// pixel nearer the start and an even one in an odd window a pixel nearer the
// end. Negative when the inner span is the larger.
constexpr int CentredStart(int outer, int inner) { return outer / 2 - inner / 2; }

}  // namespace slidesaver
