#include "tools/subpack/pack_lines.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/console.h"

namespace subpack {

namespace {

constexpr std::size_t kLongestCounter = 20;  // an int64_t's digits and sign
constexpr std::size_t kLongestLine = 4 + kLongestCounter + 4 + 3 * cd::kChannelSize + 1;
constexpr std::size_t kLongestPack = cd::kChannelCount * kLongestLine;

}  // namespace

void print_pack(std::int64_t block_counter, const cd::ChannelTable& channels,
                cdkit::BlockWriter& out) {
    // The counter is the same on all eight lines: format it once.
    char counter[kLongestCounter + 1];
    int counter_length = std::snprintf(counter, sizeof counter, "%4" PRId64, block_counter);
    char* p = out.room(kLongestPack);
    for (std::size_t k = 0; k < cd::kChannelCount; ++k) {
        std::memcpy(p, "PACK", 4);
        p += 4;
        std::memcpy(p, counter, static_cast<std::size_t>(counter_length));
        p += counter_length;
        *p++ = '(';
        *p++ = static_cast<char>('P' + k);
        *p++ = ')';
        *p++ = ':';
        for (std::uint8_t byte : channels[k]) {
            cdkit::put_hex_byte(p, byte);
            p[2] = ' ';
            p += 3;
        }
        *p++ = '\n';
    }
    out.commit(p);
}

}  // namespace subpack
