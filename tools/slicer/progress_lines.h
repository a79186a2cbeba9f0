// The progress line that follows every chunk of a copy:
// "\r%3.1f%% left to processed" with the share of the range still to copy.
//
// On a long copy most lines repeat the one before them, which changes nothing
// on the console. Such a line waits in a buffer and goes out together with the
// next line that does change, or before any other message: standard error gets
// the same bytes, but with one write per change of value instead of one per
// chunk: some 1,000 writes instead of 10,000 for 256 MiB.
#pragma once

#include <cstddef>
#include <cstdint>

namespace slicer {

class ProgressLines {
  public:
    void show(std::int32_t remaining, std::int32_t total);
    // Sends what is held; call before anything else is written to standard error.
    void flush();

  private:
    char held_[4096];
    std::size_t used_ = 0;
    char last_[64];
    std::size_t last_length_ = 0;
};

}  // namespace slicer
