#include "ecc/linear_solve.h"

#include <utility>

#include "ecc/gf256.h"

namespace ecc {

bool solve_unique(LinearSystem& s, int min_checks, std::uint8_t* solution) {
    const int n = s.unknowns;
    int rank = 0;
    for (int column = 0; column < n; ++column) {
        int pivot = rank;
        while (pivot < s.equations && s.a[pivot][column] == 0) ++pivot;
        if (pivot == s.equations) return false;  // a free unknown: no single solution
        if (pivot != rank) std::swap(s.a[pivot], s.a[rank]);
        std::uint8_t* row = s.a[rank];
        std::uint8_t inverse = gf::div(1, row[column]);
        for (int j = column; j <= n; ++j) row[j] = gf::mul(row[j], inverse);
        for (int e = 0; e < s.equations; ++e) {
            std::uint8_t factor = s.a[e][column];
            if (e == rank || factor == 0) continue;
            for (int j = column; j <= n; ++j) s.a[e][j] ^= gf::mul(factor, row[j]);
        }
        ++rank;
    }
    // What is left are the checks: 0 = right-hand side.
    for (int e = rank; e < s.equations; ++e) {
        if (s.a[e][n] != 0) return false;
    }
    if (s.equations - rank < min_checks) return false;
    for (int i = 0; i < n; ++i) solution[i] = s.a[i][n];
    return true;
}

}  // namespace ecc
