// The progress bar redrawn in place for every cycle: "\rI\N [", the done
// cells as ':', the rest as '.', "]".
#pragma once

#include <cstdint>

namespace trayjuggle {

inline constexpr std::int64_t kBarCells = 70;

// Cells shown as done in cycle `cycle` of `count` (1 <= cycle <= count); wide
// enough that the last cycle of any count fills the bar.
std::int64_t done_cells(std::int64_t cycle, std::int32_t count);

// Draws the bar on standard output and flushes it, as no newline follows.
void draw_bar(std::int64_t cycle, std::int32_t count);

}  // namespace trayjuggle
