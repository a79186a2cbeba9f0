#include "ecc/linear_solve.h"

#include <algorithm>
#include <cstddef>

#include "ecc/gf256.h"

namespace ecc {
namespace {

// row[from..to] += factor * pivot[from..to].
void add_multiple(std::uint8_t* row, const std::uint8_t* pivot, std::uint8_t factor, int from,
                  int to) {
    int log_factor = gf::log(factor);
    for (int j = from; j <= to; ++j) {
        if (pivot[j] != 0) row[j] ^= gf::exp(gf::log(pivot[j]) + log_factor);
    }
}

// What a reduction found: the column of each pivot row (rows from the rank
// on are the checks), and the columns left without a pivot.
struct Reduction {
    int rank = 0;
    int pivots[kMaxEquations] = {};
    int open_count = 0;
    int open[2] = {};
};

// Brings the rows to reduced echelon form. A column with no pivot left is
// open; false as soon as more than `most_open` (at most 1) are.
bool reduce(std::uint8_t* rows, int stride, int equations, int unknowns, int most_open,
            Reduction& r) {
    const int n = unknowns;
    auto row_at = [&](int e) { return rows + static_cast<std::ptrdiff_t>(e) * stride; };
    int rank = 0;
    for (int column = 0; column < n; ++column) {
        int pivot = rank;
        while (pivot < equations && row_at(pivot)[column] == 0) ++pivot;
        if (pivot == equations) {
            if (r.open_count == most_open) return false;
            r.open[r.open_count++] = column;
            continue;
        }
        std::uint8_t* row = row_at(rank);
        // Both rows are zero before `column` (and in every open column).
        if (pivot != rank) std::swap_ranges(row + column, row + n + 1, row_at(pivot) + column);
        std::uint8_t inverse = gf::div(1, row[column]);
        for (int j = column; j <= n; ++j) row[j] = gf::mul(row[j], inverse);
        for (int e = 0; e < equations; ++e) {
            std::uint8_t factor = row_at(e)[column];
            if (e == rank || factor == 0) continue;
            add_multiple(row_at(e), row, factor, column, n);
        }
        r.pivots[rank++] = column;
    }
    r.rank = rank;
    return true;
}

bool checks_hold(const std::uint8_t* rows, int stride, int equations, int unknowns, int rank,
                 int min_checks) {
    for (int e = rank; e < equations; ++e) {
        if (rows[static_cast<std::ptrdiff_t>(e) * stride + unknowns] != 0) return false;
    }
    return equations - rank >= min_checks;
}

}  // namespace

bool solve_unique(std::uint8_t* rows, int stride, int equations, int unknowns, int min_checks,
                  std::uint8_t* solution) {
    if (equations > kMaxEquations) return false;
    Reduction r;
    if (!reduce(rows, stride, equations, unknowns, 0, r)) return false;
    if (!checks_hold(rows, stride, equations, unknowns, unknowns, min_checks)) return false;
    for (int i = 0; i < unknowns; ++i) solution[i] = rows[i * stride + unknowns];
    return true;
}

bool solve_with_one_open(std::uint8_t* rows, int stride, int equations, int unknowns,
                         int min_checks, std::uint8_t* solution, std::uint8_t* direction) {
    if (equations > kMaxEquations) return false;
    Reduction r;
    if (!reduce(rows, stride, equations, unknowns, 1, r)) return false;
    if (!checks_hold(rows, stride, equations, unknowns, r.rank, min_checks)) return false;
    std::fill(solution, solution + unknowns, 0);
    std::fill(direction, direction + unknowns, 0);
    for (int e = 0; e < r.rank; ++e) {
        const std::uint8_t* row = rows + static_cast<std::ptrdiff_t>(e) * stride;
        solution[r.pivots[e]] = row[unknowns];
        // x_pivot + a x_open = rhs: x_pivot gains a for each unit of x_open.
        if (r.open_count > 0) direction[r.pivots[e]] = row[r.open[0]];
    }
    if (r.open_count > 0) direction[r.open[0]] = 1;
    return true;
}

bool solve_unique(LinearSystem& s, int min_checks, std::uint8_t* solution) {
    return solve_unique(&s.a[0][0], kMaxUnknowns + 1, s.equations, s.unknowns, min_checks,
                        solution);
}

}  // namespace ecc
