// Correction of the P and Q product code that Mode 1 and Mode 2 Form 1
// sectors share, for the repairs of both.
#pragma once

#include <cstdint>

namespace ecc {

// Whether a corrected sector is the right one: its EDC (and whatever else
// the sector's form fixes) holds. Every P and Q codeword already does.
using Acceptance = bool (*)(const std::uint8_t* sector);

// Corrects `sector` (2352 bytes, laid out for the P and Q parity: a Form 1
// sector with its header zeroed) until every codeword holds and `accept`
// agrees. Decoders of several strategies each offer solutions for each
// plane; every pairing of them is put to `accept` until one passes. True
// with the sector corrected; false with it exactly as it came in. A sector
// whose codewords all hold already is put to `accept` as it is.
bool correct_product_code(std::uint8_t* sector, Acceptance accept);

}  // namespace ecc
