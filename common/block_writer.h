// Output for programs that print long listings: text is formatted straight
// into one large buffer and leaves in big writes, not a call per line. A write
// that fails is remembered, so the program can say so instead of ending as if
// the whole listing had arrived.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

namespace cdkit {

class BlockWriter {
  public:
    BlockWriter(std::FILE* out, std::size_t capacity);

    // Room for at least `size` more characters (size at most the capacity);
    // what is held is written out first when it would not fit.
    char* room(std::size_t size);
    // The characters up to `end`, inside the room last given, are output.
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }

    // Writes out what is held and flushes the stream; false when any write failed.
    bool finish();
    bool failed() const { return failed_; }

  private:
    void write_held();

    std::FILE* out_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

}  // namespace cdkit
