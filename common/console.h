// Console message conventions shared by every program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace cdkit {

enum class Bell { no, yes };

// Prints "-ERR", the formatted text, the bell when asked for, and "\n".
// The text carries its own separator (": ...", ":", " ..."), as messages differ.
void err_line(std::FILE* out, Bell bell, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Prints each byte as "%02X " (upper-case digits, one space after each).
void print_hex_bytes(std::FILE* out, const std::uint8_t* bytes, std::size_t count);

// Two upper-case hexadecimal digits of a byte, for callers that format into
// their own buffers.
inline void put_hex_byte(char* out, std::uint8_t byte) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    out[0] = kDigits[byte >> 4];
    out[1] = kDigits[byte & 0x0F];
}

}  // namespace cdkit
