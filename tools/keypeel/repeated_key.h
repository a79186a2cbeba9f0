// A key of any length applied by exclusive-or to a stream taken in pieces of
// any size: byte j of the stream meets key byte (j mod L), however the stream
// is cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace keypeel {

class RepeatedKey {
  public:
    explicit RepeatedKey(const std::vector<std::uint8_t>& key);

    // Applies the key to the next `count` bytes of the stream, in place.
    void apply(std::uint8_t* bytes, std::size_t count);

  private:
    // The key written out again and again, a whole number of times, so that
    // a short key is applied in long runs rather than a few bytes at a time.
    std::vector<std::uint8_t> pattern_;
    std::size_t position_ = 0;  // where the next byte of the stream meets the pattern
};

}  // namespace keypeel
