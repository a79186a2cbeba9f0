#include "tools/trayjuggle/progress_bar.h"

#include <cstdio>

namespace trayjuggle {

std::int64_t done_cells(std::int64_t cycle, std::int32_t count) {
    return cycle * kBarCells / count;
}

void draw_bar(std::int64_t cycle, std::int32_t count) {
    std::int64_t done = done_cells(cycle, count);
    std::printf("\r%02d\\%02d [", static_cast<std::int32_t>(cycle), count);
    for (std::int64_t cell = 0; cell < kBarCells; ++cell) std::putchar(cell < done ? ':' : '.');
    std::putchar(']');
    std::fflush(stdout);
}

}  // namespace trayjuggle
