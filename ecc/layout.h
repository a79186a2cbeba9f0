// Where the P and Q codewords of a Mode 1 sector lie.
//
// Bytes 12 to 2351 form 1170 two-byte words; the even bytes of all words and
// the odd bytes form two planes, each protected on its own by the same code.
// In a plane, words 0 to 1117 are a matrix of 26 rows by 43 columns (rows 0
// to 23 header, user data, EDC and zeros; rows 24 and 25 the P parity), and
// words 1118 to 1169 the Q parity.
//
// A P codeword is one column: 26 symbols, row r at position r.
// A Q codeword q is a diagonal: at position m < 43 the word in column m and
// row (m + q) mod 26, then its two parity words 1118 + q and 1144 + q.
// Position i of a codeword of n symbols has the weight alpha^(n - 1 - i) in
// the second parity check; the first check is the plain sum.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ecc::layout {

inline constexpr int kPlanes = 2;
inline constexpr int kRows = 26;
inline constexpr int kDataRows = 24;
inline constexpr int kColumns = 43;
inline constexpr int kMatrixWords = kRows * kColumns;      // 1118
inline constexpr int kPlaneWords = kMatrixWords + 2 * 26;  // 1170
inline constexpr int kRowBytes = 2 * kColumns;             // 86

inline constexpr int kPCount = kColumns;  // P codewords in a plane
inline constexpr int kPLength = kRows;
inline constexpr int kQCount = 26;             // Q codewords in a plane
inline constexpr int kQLength = kColumns + 2;  // 45

inline constexpr std::size_t kFirstByte = 12;

constexpr std::size_t byte_of(int word, int plane) {
    return kFirstByte + 2 * static_cast<std::size_t>(word) + static_cast<std::size_t>(plane);
}

constexpr int p_word(int column, int position) {
    return position * kColumns + column;
}

constexpr int q_word(int q, int position) {
    if (position < kColumns) return ((position + q) % kRows) * kColumns + position;
    return kMatrixWords + (position - kColumns) * kQCount + q;
}

// The codewords through one word of a plane, with its position in each.
struct Place {
    int p = -1;  // column, or -1 for a Q parity word, which no P codeword holds
    int p_position = 0;
    int q = 0;
    int q_position = 0;
};

constexpr Place place_of(int word) {
    Place place;
    if (word < kMatrixWords) {
        int row = word / kColumns;
        int column = word % kColumns;
        place.p = column;
        place.p_position = row;
        place.q = (row - column + 2 * kRows) % kRows;
        place.q_position = column;
    } else {
        int parity = word - kMatrixWords;
        place.q = parity % kQCount;
        place.q_position = kColumns + parity / kQCount;
    }
    return place;
}

}  // namespace ecc::layout
