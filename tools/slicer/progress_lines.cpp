#include "tools/slicer/progress_lines.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace slicer {

void ProgressLines::show(std::int32_t remaining, std::int32_t total) {
    double left = static_cast<double>(remaining) / static_cast<double>(total) * 100.0;
    // to_chars rounds as printf's "%3.1f" does, at a fraction of its cost;
    // one decimal always makes at least the three characters of the width.
    char line[sizeof last_] = "\r";
    char* end = std::to_chars(line + 1, line + sizeof line, left, std::chars_format::fixed, 1).ptr;
    static constexpr char kTail[] = "% left to processed";
    std::memcpy(end, kTail, sizeof kTail - 1);
    std::size_t length = static_cast<std::size_t>(end - line) + sizeof kTail - 1;

    bool repeats = length == last_length_ && std::memcmp(line, last_, length) == 0;
    if (used_ + length > sizeof held_) flush();
    std::memcpy(held_ + used_, line, length);
    used_ += length;
    std::memcpy(last_, line, length);
    last_length_ = length;
    if (!repeats) flush();
}

void ProgressLines::flush() {
    if (used_ > 0) std::fwrite(held_, 1, used_, stderr);
    used_ = 0;
}

}  // namespace slicer
