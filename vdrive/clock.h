// The drive's sense of time: how long reads take when a profile caps its
// speed or a damage map makes a sector slow. Tests give a clock of their own
// so that nothing sleeps.
#pragma once

#include <cstdint>

namespace vdrive {

class Clock {
  public:
    virtual ~Clock() = default;
    // Microseconds from some fixed moment.
    virtual std::int64_t now_us() = 0;
    virtual void sleep_us(std::int64_t microseconds) = 0;
};

// The system's steady clock; sleeping blocks the calling thread.
Clock& system_clock();

}  // namespace vdrive
