// The three command-line number readers against a plain reference of their
// documented rules: white space, an optional sign, digits up to the first
// other character (hexadecimal with an optional 0x), no digits reading as 0;
// beyond 32 bits read_decimal_wrapping wraps around and the other two clamp.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/numbers.h"
#include "fuzz/fuzz_check.h"

namespace {

struct Parsed {
    bool negative = false;
    std::uint64_t low32 = 0;   // the magnitude modulo 2^32
    bool beyond_2_32 = false;  // the magnitude is 2^32 or more...
    std::uint64_t capped = 0;  // ...or else exactly this
};

int digit(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'a' && c <= 'z') v = c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') v = c - 'A' + 10;
    return v >= 0 && v < base ? v : -1;
}

Parsed parse(const std::string& text, int base) {
    Parsed out;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) out.negative = text[i++] == '-';
    if (base == 16 && i + 2 < text.size() + 0 && text[i] == '0' &&
        (text[i + 1] == 'x' || text[i + 1] == 'X') && digit(text[i + 2], 16) >= 0) {
        i += 2;
    }
    for (; i < text.size() && digit(text[i], base) >= 0; ++i) {
        std::uint64_t d = static_cast<std::uint64_t>(digit(text[i], base));
        out.low32 = (out.low32 * static_cast<std::uint64_t>(base) + d) & 0xFFFFFFFFu;
        if (!out.beyond_2_32) {
            out.capped = out.capped * static_cast<std::uint64_t>(base) + d;
            if (out.capped >= (std::uint64_t{1} << 32)) out.beyond_2_32 = true;
        }
    }
    return out;
}

std::int32_t wrapping(const Parsed& p) {
    std::uint32_t v = static_cast<std::uint32_t>(p.low32);
    if (p.negative) v = 0u - v;
    return static_cast<std::int32_t>(v);
}

std::int32_t clamping(const Parsed& p) {
    if (p.negative) {
        if (p.beyond_2_32 || p.capped > 0x80000000u) return INT32_MIN;
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(p.capped));
    }
    if (p.beyond_2_32 || p.capped > 0x7FFFFFFFu) return INT32_MAX;
    return static_cast<std::int32_t>(p.capped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A command-line argument ends at its first NUL.
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();
    FUZZ_CHECK(cdkit::read_decimal_wrapping(text.c_str()) == wrapping(parse(text, 10)));
    FUZZ_CHECK(cdkit::read_decimal_clamping(text.c_str()) == clamping(parse(text, 10)));
    FUZZ_CHECK(cdkit::read_hex_clamping(text.c_str()) == clamping(parse(text, 16)));
    return 0;
}
