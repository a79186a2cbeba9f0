// Correction of one plane of the product code where the places of its
// errors are known, or suspected: all 138 checks of the plane (two for each
// of its 43 P and 26 Q codewords) solved together for the bytes at those
// places. A codeword alone corrects two such erasures; together they correct
// far more, a burst of 256 bytes among them, as long as every codeword that
// fails holds some of the places and the checks fix the values at once.
#pragma once

#include <cstdint>
#include <vector>

#include "ecc/layout.h"
#include "ecc/parity.h"

namespace ecc {

// Checks beyond those that fix the values that must hold as well: a wrong
// place is then caught by the checks, not only by the EDC after them.
inline constexpr int kMinErasureChecks = 2;
inline constexpr int kMostErasures = 2 * (layout::kPCount + layout::kQCount) - kMinErasureChecks;

// The words of `plane` whose byte `pointers` (C2 pointers of the sector, see
// c2.h) flags, in order; `words` has room for layout::kPlaneWords.
int flagged_words(const std::uint8_t* pointers, int plane, int* words);

// Adds to `words` (count of them) the one place of each failing codeword
// that holds none of them and whose syndrome a single error explains: bytes
// the pointers missed, found where nothing else is suspected. The new count.
int add_located_errors(const Syndromes& syndromes, int plane, int* words, int count);

// The errors at the places that make every codeword of a plane hold:
// `errors`, plus any multiple of `direction` when the checks leave one
// degree of freedom (`open`; a burst over the last rows and the Q parity,
// which only the Q codewords hold, can). The EDC then tells which.
struct ErasureSolution {
    std::vector<int> words;
    std::vector<std::uint8_t> errors;
    std::vector<std::uint8_t> direction;
    bool open = false;
};

// Solves `plane` for the errors at `words` (count of them), when the checks
// fix them but for one degree of freedom at most and at least
// kMinErasureChecks equations beyond those that fix them agree. False else:
// a failing codeword that holds none of the places, more places than the
// checks fix, or checks that disagree (an error elsewhere).
bool solve_erasures(const Syndromes& syndromes, int plane, const int* words, int count,
                    ErasureSolution& solution);

// Puts the errors of `solution`, plus `multiple` times its direction, right
// in `plane` of `sector`.
void put_erasures(std::uint8_t* sector, int plane, const ErasureSolution& solution,
                  std::uint8_t multiple);

}  // namespace ecc
