#include "ecc/linear_solve.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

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

namespace {

// The reduced rows of a consistent system and the column of each pivot.
class Basis {
  public:
    Basis(std::uint8_t* rows, int stride, int unknowns)
        : rows_(rows), stride_(stride), n_(unknowns) {}

    std::uint8_t* row(int e) const { return rows_ + static_cast<std::ptrdiff_t>(e) * stride_; }

    // Makes column `column` the unit vector of row `e`.
    void pivot(int e, int column, int equations) {
        std::uint8_t* pivot_row = row(e);
        std::uint8_t inverse = gf::div(1, pivot_row[column]);
        for (int j = 0; j <= n_; ++j) pivot_row[j] = gf::mul(pivot_row[j], inverse);
        for (int other = 0; other < equations; ++other) {
            std::uint8_t factor = row(other)[column];
            if (other == e || factor == 0) continue;
            add_multiple(row(other), pivot_row, factor, 0, n_);
        }
    }

  private:
    std::uint8_t* rows_;
    int stride_;
    int n_;
};

// Information sets reached by single pivots before a fresh one is drawn.
constexpr int kWalk = 32;

std::uint32_t next_random(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

}  // namespace

Sparsest solve_sparsest(std::uint8_t* rows, int stride, int equations, int unknowns, int tries,
                        const std::uint8_t* odds, int room, std::uint8_t* solutions) {
    Sparsest result;
    Basis basis(rows, stride, unknowns);
    const int n = unknowns;
    std::vector<int> pivot_of(static_cast<std::size_t>(equations), -1);
    std::vector<int> row_of(static_cast<std::size_t>(n), -1);
    // The likeliest unknowns first: the first information set is made of
    // them as far as they are independent.
    auto odds_of = [&](int column) { return odds ? static_cast<int>(odds[column]) : 128; };
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int column = 0; column < n; ++column) order[static_cast<std::size_t>(column)] = column;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return odds_of(a) > odds_of(b); });
    int rank = 0;
    for (int column : order) {
        if (rank == equations) break;
        int e = rank;
        while (e < equations && basis.row(e)[column] == 0) ++e;
        if (e == equations) continue;
        if (e != rank) std::swap_ranges(basis.row(e), basis.row(e) + n + 1, basis.row(rank));
        basis.pivot(rank, column, equations);
        pivot_of[static_cast<std::size_t>(rank)] = column;
        row_of[static_cast<std::size_t>(column)] = rank;
        ++rank;
    }
    for (int e = rank; e < equations; ++e) {
        if (basis.row(e)[n] != 0) return result;
    }
    result.consistent = true;
    result.rank = rank;
    if (rank == 0) return result;

    std::vector<std::vector<std::uint8_t>> best;
    std::vector<std::uint8_t> candidate(static_cast<std::size_t>(n));
    // Keeps `candidate` when it is sparser than the best so far, or as
    // sparse and different from each of them (up to `room`; more marks the
    // search tied).
    auto consider = [&](int weight) {
        if (result.weight >= 0 && weight > result.weight) return;
        if (weight < result.weight || result.weight < 0) {
            result.weight = weight;
            result.tied = false;
            best.assign(1, candidate);
            return;
        }
        if (std::find(best.begin(), best.end(), candidate) != best.end()) return;
        if (static_cast<int>(best.size()) < room) {
            best.push_back(candidate);
        } else {
            result.tied = true;
        }
    };
    int counts[256] = {};
    std::vector<std::uint8_t> values(static_cast<std::size_t>(equations));
    std::uint32_t state = 0x9E3779B9u;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0 && attempt % kWalk == 0) {
            // A fresh information set, drawn by the odds, so that the walk
            // does not stay where it began.
            std::vector<std::uint32_t> key(static_cast<std::size_t>(n));
            for (int column = 0; column < n; ++column)
                key[static_cast<std::size_t>(column)] =
                    (next_random(state) >> 8) / static_cast<std::uint32_t>(odds_of(column));
            std::sort(order.begin(), order.end(), [&](int a, int b) {
                return key[static_cast<std::size_t>(a)] < key[static_cast<std::size_t>(b)];
            });
            std::fill(row_of.begin(), row_of.end(), -1);
            int placed = 0;
            for (int column : order) {
                if (placed == rank) break;
                int e = placed;
                while (e < rank && basis.row(e)[column] == 0) ++e;
                if (e == rank) continue;
                if (e != placed)
                    std::swap_ranges(basis.row(e), basis.row(e) + n + 1, basis.row(placed));
                basis.pivot(placed, column, rank);
                pivot_of[static_cast<std::size_t>(placed)] = column;
                row_of[static_cast<std::size_t>(column)] = placed;
                ++placed;
            }
        }
        int base = 0;
        for (int e = 0; e < rank; ++e) base += basis.row(e)[n] != 0 ? 1 : 0;
        std::fill(candidate.begin(), candidate.end(), 0);
        for (int e = 0; e < rank; ++e)
            candidate[static_cast<std::size_t>(pivot_of[static_cast<std::size_t>(e)])] =
                basis.row(e)[n];
        consider(base);
        // One more unknown, `column`, at the value that clears the most
        // pivots.
        for (int column = 0; column < n; ++column) {
            if (row_of[static_cast<std::size_t>(column)] >= 0) continue;
            // Only the values some pivot asks for are counted, and only
            // their counts cleared again: the column is met once per
            // information set, and most of its entries are zero.
            int spoiled = 0;
            int asked = 0;
            int value = 0;
            for (int e = 0; e < rank; ++e) {
                std::uint8_t a = basis.row(e)[column];
                if (a == 0) continue;
                std::uint8_t rhs = basis.row(e)[n];
                if (rhs == 0) {
                    ++spoiled;
                    continue;
                }
                std::uint8_t v = gf::div(rhs, a);
                values[asked++] = v;
                ++counts[v];
                // The most asked for, the smallest of equals.
                if (counts[v] > counts[value] || (counts[v] == counts[value] && v < value))
                    value = v;
            }
            int most = counts[value];
            for (int k = 0; k < asked; ++k) counts[values[k]] = 0;
            if (value == 0) continue;
            int weight = base + spoiled + 1 - most;
            if (result.weight >= 0 && weight > result.weight) continue;
            std::fill(candidate.begin(), candidate.end(), 0);
            candidate[static_cast<std::size_t>(column)] = static_cast<std::uint8_t>(value);
            for (int e = 0; e < rank; ++e) {
                candidate[static_cast<std::size_t>(pivot_of[static_cast<std::size_t>(e)])] =
                    basis.row(e)[n] ^
                    gf::mul(static_cast<std::uint8_t>(value), basis.row(e)[column]);
            }
            consider(weight);
        }
        if (rank == n) break;
        // The next information set: a column outside it in for a pivot,
        // the likelier unknowns the more often in and the less often out.
        int outside = 0;
        for (int column = 0; column < n; ++column) {
            if (row_of[static_cast<std::size_t>(column)] < 0) outside += odds_of(column);
        }
        int pick = static_cast<int>(next_random(state) % static_cast<std::uint32_t>(outside));
        int column = 0;
        for (; column < n; ++column) {
            if (row_of[static_cast<std::size_t>(column)] >= 0) continue;
            pick -= odds_of(column);
            if (pick < 0) break;
        }
        int inside = 0;
        for (int k = 0; k < rank; ++k) {
            if (basis.row(k)[column] != 0)
                inside += 256 - odds_of(pivot_of[static_cast<std::size_t>(k)]);
        }
        int e = -1;
        if (inside > 0) {
            pick = static_cast<int>(next_random(state) % static_cast<std::uint32_t>(inside));
            for (int k = 0; k < rank && e < 0; ++k) {
                if (basis.row(k)[column] == 0) continue;
                pick -= 256 - odds_of(pivot_of[static_cast<std::size_t>(k)]);
                if (pick < 0) e = k;
            }
        }
        if (e < 0) continue;  // a column of zeros: that unknown is free
        row_of[static_cast<std::size_t>(pivot_of[static_cast<std::size_t>(e)])] = -1;
        basis.pivot(e, column, rank);
        pivot_of[static_cast<std::size_t>(e)] = column;
        row_of[static_cast<std::size_t>(column)] = e;
    }
    result.count = static_cast<int>(best.size());
    for (std::size_t i = 0; i < best.size(); ++i)
        std::copy(best[i].begin(), best[i].end(), solutions + i * static_cast<std::size_t>(n));
    return result;
}

}  // namespace ecc
