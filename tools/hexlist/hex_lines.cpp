#include "tools/hexlist/hex_lines.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/console.h"

namespace hexlist {

namespace {

// The longest line: a 16-digit offset, ": ", twelve bytes, the newline, and
// the one spare character that put_byte stores beyond its text.
constexpr std::size_t kLongestLine = 16 + 2 + 3 * kBytesPerLine + 1 + 1;

// " XX" for every byte value, padded to four characters so that one store
// copies it.
struct ByteTexts {
    std::array<std::array<char, 4>, 256> text{};
    ByteTexts() {
        for (int byte = 0; byte < 256; ++byte) {
            text[byte][0] = ' ';
            cdkit::put_hex_byte(text[byte].data() + 1, static_cast<std::uint8_t>(byte));
        }
    }
};

const ByteTexts kByteTexts;

char* put_byte(char* p, std::uint8_t byte) {
    std::memcpy(p, kByteTexts.text[byte].data(), 4);
    return p + 3;
}

// Upper-case hexadecimal, at least eight digits, more when the offset needs them.
char* put_offset(char* p, std::uint64_t offset) {
    char digits[16];
    for (int i = 0; i < 8; ++i) {
        cdkit::put_hex_byte(digits + 2 * i, static_cast<std::uint8_t>(offset >> (56 - 8 * i)));
    }
    const char* first = digits;
    while (first < digits + 8 && *first == '0') ++first;
    std::size_t length = static_cast<std::size_t>(digits + 16 - first);
    std::memcpy(p, first, length);
    p += length;
    *p++ = ':';
    *p++ = ' ';
    return p;
}

}  // namespace

void list_bytes(Listing& listing, const std::uint8_t* bytes, std::size_t count,
                cdkit::BlockWriter& out) {
    while (count > 0) {
        char* p = out.room(kLongestLine);
        if (listing.column == 0) p = put_offset(p, listing.line_offset);
        std::size_t take = std::min(count, kBytesPerLine - listing.column);
        for (std::size_t i = 0; i < take; ++i) p = put_byte(p, bytes[i]);
        bytes += take;
        count -= take;
        listing.column += take;
        if (listing.column == kBytesPerLine) {
            *p++ = '\n';
            listing.column = 0;
            listing.line_offset += kBytesPerLine;
        }
        out.commit(p);
    }
}

}  // namespace hexlist
