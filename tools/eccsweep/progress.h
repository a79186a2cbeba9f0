// The progress bar on standard error, shown only when it is a terminal and
// redrawn at most ten times a second.
#pragma once

#include <chrono>
#include <cstdint>

namespace eccsweep {

class Progress {
  public:
    Progress(bool shown, std::int32_t total) : shown_(shown && total > 0), total_(total) {}
    // `hopeless`: the uncorrectable sectors so far found so without a search.
    void update(std::int32_t done, std::int32_t hopeless);
    // Wipes the bar, before anything else is written.
    void clear();

  private:
    bool shown_;
    bool drawn_ = false;
    std::int32_t total_;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace eccsweep
