// A slow, literal Mode 1 encoder written from ECMA-130 (Annex A and the EDC
// definition), independent of the library's fast code, to test it against.
#pragma once

#include <cstddef>
#include <cstdint>

namespace reference {

std::uint32_t edc(const std::uint8_t* data, std::size_t length);

// Fills EDC, intermediate zeros, P and Q parity from sync, header and data.
void encode_mode1(std::uint8_t* sector);

// True when every P and Q codeword of the sector holds.
bool codewords_hold(const std::uint8_t* sector);

}  // namespace reference
