// A slow, literal encoder of Mode 1 and the two Mode 2 forms written from
// ECMA-130 (Annex A and the EDC definition) and the XA rules, independent of
// the library's fast code, to test it against.
#pragma once

#include <cstddef>
#include <cstdint>

namespace reference {

std::uint32_t edc(const std::uint8_t* data, std::size_t length);

// Fills EDC, intermediate zeros, P and Q parity from sync, header and data.
void encode_mode1(std::uint8_t* sector);

// Mode 2 Form 1: the EDC over subheader and user data (bytes 16 to 2071) at
// 2072, then P and Q parity computed with the four header bytes taken as
// zero; the header stays as it is.
void encode_form1(std::uint8_t* sector);

// Mode 2 Form 2: the EDC over subheader and user data (16 to 2347) at 2348.
void encode_form2(std::uint8_t* sector);

// True when every P and Q codeword of the sector holds.
bool codewords_hold(const std::uint8_t* sector);

}  // namespace reference
