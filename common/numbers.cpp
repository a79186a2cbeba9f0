#include "common/numbers.h"

#include <limits>

namespace cdkit {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int digit_value(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

struct Sign {
    const char* rest;
    bool negative;
};

Sign skip_space_and_sign(const char* p) {
    while (is_space(*p)) ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    return {p, negative};
}

const char* skip_hex_prefix(const char* p) {
    // "0x" counts as a prefix only when a hex digit follows; otherwise the
    // '0' is the number and the 'x' ends it, which reads the same.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_value(p[2], 16) >= 0) return p + 2;
    return p;
}

std::int32_t read_clamping(const char* text, int base) {
    Sign sign = skip_space_and_sign(text);
    const char* p = base == 16 ? skip_hex_prefix(sign.rest) : sign.rest;
    // Anything past 2^31 clamps, so saturating there keeps the sum in range.
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;
    std::uint64_t magnitude = 0;
    for (int d; (d = digit_value(*p, base)) >= 0; ++p) {
        magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        if (magnitude > kLimit) magnitude = kLimit + 1;
    }
    if (sign.negative) {
        if (magnitude >= kLimit) return std::numeric_limits<std::int32_t>::min();
        return -static_cast<std::int32_t>(magnitude);
    }
    if (magnitude >= kLimit) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(magnitude);
}

}  // namespace

std::int32_t read_decimal_wrapping(const char* text) {
    Sign sign = skip_space_and_sign(text);
    std::uint32_t value = 0;
    for (const char* p = sign.rest; digit_value(*p, 10) >= 0; ++p) {
        value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    }
    if (sign.negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
}

std::int32_t read_decimal_clamping(const char* text) {
    return read_clamping(text, 10);
}

std::int32_t read_hex_clamping(const char* text) {
    return read_clamping(text, 16);
}

}  // namespace cdkit
