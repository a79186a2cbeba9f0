// Correction of the P and Q product code that Mode 1 and Mode 2 Form 1
// sectors share, for the repairs of both.
#pragma once

#include <cstdint>

namespace ecc {

// Whether a corrected sector is the right one: its EDC (and whatever else
// the sector's form fixes) holds. Every P and Q codeword already does.
using Acceptance = bool (*)(const std::uint8_t* sector);

enum class Correction {
    corrected,
    // The first look at the syndromes shows more damage than any decoder
    // corrects: no search was made.
    hopeless,
    // Searched, and no solution was accepted.
    not_found,
};

// Corrects `sector` (2352 bytes, laid out for the P and Q parity: a Form 1
// sector with its header zeroed) until every codeword holds and `accept`
// agrees. Decoders of several strategies each offer solutions for each
// plane; every pairing of them is put to `accept` until one passes.
// `corrected` with the sector corrected; else the sector is exactly as it
// came in. A sector whose codewords all hold already is put to `accept` as
// it is.
//
// Limits, so that a damaged dump is swept at the speed of its reading:
// - a plane whose failing codewords need more than 72 changed bytes to hold
//   (PlaneDecoder::kMostChanges; random bytes need about 80) is hopeless at
//   once, for no decoder offers a solution that changes more;
// - else each of the 10 decoders (5 strategies, 2 planes) stops after
//   kDecoderWork units of work (a codeword decoded, a pair of places tried,
//   an information set of the crossings tried), the two that solve the
//   crossings after three times that: at most about 300 ms of one core for
//   a sector, which only damage near the edge of what can be corrected ever
//   costs.
//
// `pointers`, when given, are the C2 pointers of the sector (see c2.h):
// before any decoder, each failing plane is solved for the bytes they flag
// (see erasures.h), then for those and the single errors of the codewords
// they leave out. The pointers only add solutions: a plane they do not
// explain is searched as without them, and every solution must pass
// `accept` with every codeword holding. A plane beyond every decoder is
// hopeless only when its flags cannot explain it either.
Correction correct_product_code(std::uint8_t* sector, Acceptance accept,
                                const std::uint8_t* pointers = nullptr);

inline constexpr int kDecoderWork = 60000;
// Sets the work each decoder may spend, for every repair after (of any
// thread: set it before they start). A fuzzing run, which checks what a
// repair does rather than how much it corrects, sets it lower to go faster.
void set_decoder_work(int units);

}  // namespace ecc
