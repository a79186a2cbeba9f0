// The three ways the programs read numbers from their command lines.
//
// All three skip leading white space, take an optional '+' or '-', then read
// digits up to the first character that is not one; no digits read as 0 and
// trailing text is ignored. They differ in what happens beyond 32 bits.
#pragma once

#include <cstdint>

namespace cdkit {

// Decimal; a value beyond 32 bits wraps around (two's complement).
std::int32_t read_decimal_wrapping(const char* text);

// Decimal; a value beyond the signed 32-bit range becomes INT32_MAX or INT32_MIN.
std::int32_t read_decimal_clamping(const char* text);

// Hexadecimal with an optional "0x"/"0X" after the sign, digits of either
// case; clamps like read_decimal_clamping.
std::int32_t read_hex_clamping(const char* text);

}  // namespace cdkit
