// Gaussian elimination over GF(2^8) for the small systems a decoder meets.
#pragma once

#include <cstdint>

namespace ecc {

inline constexpr int kMaxEquations = 2 * 69;
inline constexpr int kMaxUnknowns = 40;

struct LinearSystem {
    int equations = 0;
    int unknowns = 0;
    // Row e: coefficients of the unknowns, then the right-hand side.
    std::uint8_t a[kMaxEquations][kMaxUnknowns + 1] = {};
};

// Solves the system in place when it has exactly one solution and at least
// `min_checks` equations beyond those that fix the unknowns agree with it;
// `solution` then gets the unknowns. The rows are scrambled either way.
bool solve_unique(LinearSystem& system, int min_checks, std::uint8_t* solution);

// The same for a system of any size: `equations` rows of `stride` bytes
// from `rows`, each the coefficients of `unknowns` unknowns and then the
// right-hand side.
bool solve_unique(std::uint8_t* rows, int stride, int equations, int unknowns, int min_checks,
                  std::uint8_t* solution);

// The same, where one unknown may be left open: `solution` gets the values
// with it zero and `direction` what each value gains for each unit of it
// (all zero when none is open). False when more are open or the checks
// disagree.
bool solve_with_one_open(std::uint8_t* rows, int stride, int equations, int unknowns,
                         int min_checks, std::uint8_t* solution, std::uint8_t* direction);

// The sparsest solution a search found of a system with more unknowns than
// its equations fix.
struct Sparsest {
    bool consistent = false;
    int rank = 0;
    // The fewest nonzero unknowns of a solution found, -1 for none; how many
    // different solutions that sparse were found (up to the room given);
    // whether there were more.
    int weight = -1;
    int count = 0;
    bool tied = false;
};

// Searches `equations` rows of `stride` bytes from `rows` (each the
// coefficients of `unknowns` unknowns, then the right-hand side) for the
// solution with the fewest nonzero unknowns: `tries` information sets, each
// one pivot away from the last, with the solutions that are zero outside it
// or nonzero in one unknown more. `odds` (1 to 255 for each unknown, or
// null for all alike) tells how likely each is to be nonzero: the likelier
// ones make the first information set and are drawn into the next ones the
// more often. `solutions` gets the sparsest found, one after another, room
// for `room` of them. The rows are scrambled either way.
Sparsest solve_sparsest(std::uint8_t* rows, int stride, int equations, int unknowns, int tries,
                        const std::uint8_t* odds, int room, std::uint8_t* solutions);

}  // namespace ecc
