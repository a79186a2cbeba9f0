#include "tools/eccsweep/progress.h"

#include <cstdio>

namespace eccsweep {
namespace {

constexpr int kWidth = 40;
constexpr auto kEvery = std::chrono::milliseconds(100);

}  // namespace

void Progress::update(std::int32_t done, std::int32_t hopeless) {
    if (!shown_) return;
    auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_ < kEvery && done < total_) return;
    last_ = now;
    drawn_ = true;
    int filled = static_cast<int>(static_cast<std::int64_t>(done) * kWidth / total_);
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    std::fprintf(stderr, "\r[%s] %3d%% %d/%d sectors", bar,
                 static_cast<int>(static_cast<std::int64_t>(done) * 100 / total_), done, total_);
    if (hopeless > 0) std::fprintf(stderr, ", %d hopeless", hopeless);
    std::fflush(stderr);
}

void Progress::clear() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r%*s\r", kWidth + 60, "");
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace eccsweep
