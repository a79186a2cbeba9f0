// The lines of a hexadecimal listing: "%08X: " with the offset of the line's
// first byte, then " %02X" for each of up to twelve bytes, then a newline once
// the line is full.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/block_writer.h"

namespace hexlist {

constexpr std::size_t kBytesPerLine = 12;

struct Listing {
    // 64 bits, so that files past 4 GiB keep counting with more digits
    // instead of starting again at 00000000.
    std::uint64_t line_offset = 0;
    std::size_t column = 0;  // bytes already on the current line
};

// Lists the next `count` bytes of the file, going on from where the listing stands.
void list_bytes(Listing& listing, const std::uint8_t* bytes, std::size_t count,
                cdkit::BlockWriter& out);

}  // namespace hexlist
