// The strategy:
// 1. Settle: passes over all failing codewords, P then Q, while they make
//    progress. A codeword corrects its one error when the crossing codeword
//    at that place agrees (it then holds, or is left with one error at an
//    unvouched place), and two errors when exactly two of its places are not
//    vouched for by a holding crossing codeword (erasures). A failing
//    codeword is corrected by the errors its crossing codewords each put on
//    it, one apiece, when all of them together make it hold. When only
//    a few codewords still fail, their syndromes are solved together for the
//    errors where they cross.
// 2. When that is stuck, guess: single corrections the crossing codeword
//    cannot confirm, and pairs of unvouched places of codewords with only a
//    few of them, first scored only on the crossing codewords they touch.
//    The best few are each tried ahead (applied, settled, undone); those
//    that leave fewer codewords failing are ranked by how few changed bytes
//    explain the syndromes, and the first is kept.
// 3. Every guess taken is remembered with the ones ranked after it. When the
//    guesses lead nowhere, or to a solution the caller finds wrong, the
//    search goes back to the latest guess with an untried alternative and
//    goes on from there.
// A decoder of the sparse strategy guesses nothing: the errors that
// are left where failing P and Q codewords cross, and in the Q parity of
// the failing Q codewords, are solved for together: the fewest errors that
// make every codeword hold, found by a search over information sets of the
// checks of the failing codewords. Random damage of 64 bytes leaves closed
// patterns there (each codeword through them holds two errors or more) that
// no step of one codeword opens. The plane is peeled six ways first
// (settled; settled and then every located single error of the P, or of all,
// codewords taken; only the surest steps and the located single errors of
// the P codewords; one step at a time, the likeliest first, in two
// rankings), as a step taken wrongly leaves an error where no failing
// codeword crosses and the search then finds nothing sparse. A peeling that
// leaves every codeword holding is a solution by itself. When none of
// them leads to a solution the EDC takes, each peeling is doubted step by
// step: a wrong step is a codeword with three errors or more whose syndrome
// looked like one, which then holds with one error more, its own changes
// at crossings of codewords that still fail. The likeliest such steps are
// each taken back, their codeword solved with the failing ones; and the
// plane is peeled again without them.
// Every kept guess lowers the number of failing codewords, and a budget of
// work bounds the whole. A solution that changes more than kMostChanges
// bytes is not offered, and damage that needs more (least_changes) is not
// searched at all: see product_code.cpp.
#include "ecc/plane_decoder.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "ecc/codeword.h"
#include "ecc/linear_solve.h"

namespace ecc {
namespace {

using layout::kPCount;

constexpr int kMaxLength = layout::kQLength;
constexpr int kMaxSettleRounds = 32;
// Pairs are tried only in codewords with at most this many unvouched places;
// more would cost time and rarely single out the right pair.
constexpr int kMaxPairCandidates = 12;
// The longest chain of corrections a careful decoder follows to see one
// confirmed.
constexpr int kMaxChain = 8;
constexpr int kMaxLookaheads = 24;
// How well a change fits the crossing codeword through the changed byte:
// that codeword then holds; is left with one error at an unvouched place;
// there is none (Q parity); it still fails; it held before or puts another
// error on this byte (it vouches for the byte, so the change is suspect).
constexpr int kCrossHolds = 2;
constexpr int kCrossSingle = 1;
constexpr int kNoCross = 0;
constexpr int kCrossFails = -1;
constexpr int kVouched = -2;
// A single correction of a codeword that a crossing codeword contradicts by
// putting its own single error on another place of it.
constexpr int kContradicted = -3;
// Two errors at the only two unvouched places of a codeword are corrected
// from this level of trust down. Nothing crosses the Q parity bytes to
// confirm a change there, so they are corrected without a guess only once
// every P codeword holds.
constexpr int kForcedPairFit = kCrossSingle;
// Equations a solution of the crossings must satisfy beyond those that fix
// it. One of them always holds when the errors lie on the crossings: both
// directions add up to the same sum of all errors.
constexpr int kMinSolveChecks = 3;
// A guessed pair must at least make one crossing codeword hold, or leave
// both with a single error at an unvouched place.
constexpr int kMinPairFit = 2;
// A ranked peeling takes one step at a time: at most this many, each a
// codeword's correction or a settling pass.
constexpr int kMaxRankedSteps = 1024;
// A ranked peeling's weight of a step's fit against its other merits.
constexpr int kFitRank = 8;
// The ways of peeling a plane before its crossings are solved (see
// peel_for_sparse).
constexpr int kPeelings = 6;
// The crossings of the failing codewords solved for their fewest errors:
// at most this many unknowns (crossings and Q parity words), as the search
// needs ever more information sets to find the errors among more; and this
// many information sets tried, each one pivot or a fresh draw away.
constexpr int kMaxSparseUnknowns = 64;
constexpr int kSparseTries = 2048;
// The steps of a peeling doubted in turn: at most this many of each, and
// this many information sets for each time the crossings are solved again
// (a quarter of the first time's: these searches are many, and a right
// doubt mostly leaves a small system).
constexpr int kMostSuspects = 12;
constexpr int kSuspectTries = 256;
// A solution must leave at least this many of the values the checks fix
// zero: a wrong one, found by chance, is as dense as the checks allow.
constexpr int kMinSparseSlack = 1;
// Solutions as sparse as each other are all offered, for the EDC to tell,
// up to this many; more are refused.
constexpr int kMostSparseTied = 4;
// How likely an unknown is to hold an error, for the search: a crossing
// about as often as not, a Q parity word seldom (it lies in one failing
// codeword, not two), and a place where a failing codeword through it puts
// its single error more often.
constexpr std::uint8_t kCrossingOdds = 128;
constexpr std::uint8_t kParityOdds = 24;
constexpr std::uint8_t kLocatedOdds = 224;

struct Geometry {
    std::int16_t word[PlaneDecoder::kCodewords][kMaxLength]{};
    // The other codeword through the same word (-1 for Q parity), and the
    // word's position in it.
    std::int8_t cross[PlaneDecoder::kCodewords][kMaxLength]{};
    std::int8_t cross_position[PlaneDecoder::kCodewords][kMaxLength]{};
};

// The fewest changes that make a codeword with this syndrome hold.
int changes_needed(Syndrome s, int length) {
    if (s.holds()) return 0;
    return codeword::locate(s, length) >= 0 ? 1 : 2;
}

constexpr int length_of(int codeword) {
    return codeword < kPCount ? layout::kPLength : layout::kQLength;
}

constexpr Geometry make_geometry() {
    Geometry g;
    for (int k = 0; k < PlaneDecoder::kCodewords; ++k) {
        for (int position = 0; position < length_of(k); ++position) {
            int word =
                k < kPCount ? layout::p_word(k, position) : layout::q_word(k - kPCount, position);
            layout::Place place = layout::place_of(word);
            g.word[k][position] = static_cast<std::int16_t>(word);
            if (k < kPCount) {
                g.cross[k][position] = static_cast<std::int8_t>(kPCount + place.q);
                g.cross_position[k][position] = static_cast<std::int8_t>(place.q_position);
            } else {
                g.cross[k][position] = static_cast<std::int8_t>(place.p);
                g.cross_position[k][position] = static_cast<std::int8_t>(place.p_position);
            }
        }
    }
    return g;
}

constexpr Geometry kGeometry = make_geometry();

// The orders codewords are visited in: as numbered, and a fixed shuffle.
constexpr int kOrders = 2;
using Order = std::array<std::uint8_t, PlaneDecoder::kCodewords>;

constexpr std::array<Order, kOrders> make_orders() {
    std::array<Order, kOrders> orders{};
    for (Order& order : orders) {
        for (int k = 0; k < PlaneDecoder::kCodewords; ++k) order[k] = static_cast<std::uint8_t>(k);
    }
    std::uint32_t state = 2463534242u;
    for (int k = PlaneDecoder::kCodewords - 1; k > 0; --k) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        int pick = static_cast<int>(state % static_cast<std::uint32_t>(k + 1));
        std::uint8_t kept = orders[1][k];
        orders[1][k] = orders[1][pick];
        orders[1][pick] = kept;
    }
    return orders;
}

constexpr std::array<Order, kOrders> kOrder = make_orders();

}  // namespace

PlaneDecoder::PlaneDecoder(std::uint8_t* sector, int plane, const Syndromes& syndromes,
                           Strategy strategy, int budget)
    : sector_(sector),
      plane_(plane),
      strategy_(strategy),
      order_(kOrder[static_cast<std::size_t>(strategy.order) % kOrders].data()),
      budget_(budget) {
    for (int c = 0; c < kPCount; ++c) syndrome_[c] = syndromes.p[plane][c];
    for (int q = 0; q < layout::kQCount; ++q) syndrome_[kPCount + q] = syndromes.q[plane][q];
}

// Each changed byte lies in one P codeword (none for a Q parity byte) and
// one Q codeword, and moves each of their syndromes by the syndrome of a
// single error. A failing codeword whose syndrome one error explains needs
// at least one change; one whose syndrome no single error explains needs
// two, as one change cannot make it hold. So the P codewords alone ask for
// the sum of what each of them needs, one change apiece at most, and the Q
// codewords likewise: a solution changes at least the larger sum.
int PlaneDecoder::least_changes(const Syndromes& syndromes, int plane) {
    int p_need = 0;
    int q_need = 0;
    for (const Syndrome& s : syndromes.p[plane]) p_need += changes_needed(s, layout::kPLength);
    for (const Syndrome& s : syndromes.q[plane]) q_need += changes_needed(s, layout::kQLength);
    return std::max(p_need, q_need);
}

bool PlaneDecoder::all_hold() const {
    return failing_count() == 0;
}

int PlaneDecoder::failing_count() const {
    int count = 0;
    for (const Syndrome& s : syndrome_) count += s.holds() ? 0 : 1;
    return count;
}

bool PlaneDecoder::any_p_fails() const {
    for (int c = 0; c < kPCount; ++c) {
        if (fails(c)) return true;
    }
    return false;
}

bool PlaneDecoder::is_candidate(int codeword, int position) const {
    int cross = kGeometry.cross[codeword][position];
    return cross < 0 || fails(cross);
}

int PlaneDecoder::candidates(int codeword, int* positions) const {
    int count = 0;
    for (int position = 0; position < length_of(codeword); ++position) {
        if (is_candidate(codeword, position)) positions[count++] = position;
    }
    return count;
}

int PlaneDecoder::fit_of(int codeword, Change change) const {
    int cross = kGeometry.cross[codeword][change.position];
    if (cross < 0) return kNoCross;
    if (!fails(cross)) return kVouched;
    int position = kGeometry.cross_position[codeword][change.position];
    int length = length_of(cross);
    Syndrome after = syndrome_[cross] ^ codeword::contribution(length, position, change.error);
    if (after.holds()) return kCrossHolds;
    int single = codeword::locate(after, length);
    if (single == position) return kVouched;  // it puts another error on this byte
    if (single >= 0 && is_candidate(cross, single)) return kCrossSingle;
    return kCrossFails;
}

void PlaneDecoder::flip(int codeword, Change change) {
    int word = kGeometry.word[codeword][change.position];
    sector_[layout::byte_of(word, plane_)] ^= change.error;
    syndrome_[codeword] =
        syndrome_[codeword] ^
        codeword::contribution(length_of(codeword), change.position, change.error);
    int cross = kGeometry.cross[codeword][change.position];
    if (cross >= 0) {
        int position = kGeometry.cross_position[codeword][change.position];
        syndrome_[cross] =
            syndrome_[cross] ^ codeword::contribution(length_of(cross), position, change.error);
    }
}

void PlaneDecoder::apply(int codeword, Change change) {
    if (change.error == 0) return;
    flip(codeword, change);
    log_.push_back({static_cast<std::int16_t>(codeword), static_cast<std::int8_t>(change.position),
                    change.error});
}

void PlaneDecoder::apply(const Move& move) {
    for (int i = 0; i < move.count; ++i) apply(move.codeword, move.changes[i]);
}

void PlaneDecoder::undo_to(std::size_t mark) {
    while (log_.size() > mark) {
        const Logged& last = log_.back();
        flip(last.codeword, {last.position, last.error});
        log_.pop_back();
    }
}

bool PlaneDecoder::banned(int codeword, int position) const {
    for (const Logged& step : banned_) {
        if (step.codeword == codeword && step.position == position) return true;
    }
    return false;
}

bool PlaneDecoder::correct(int codeword, int min_fit) {
    if (!fails(codeword)) return false;
    --budget_;
    int length = length_of(codeword);
    Syndrome s = syndrome_[codeword];
    int single = codeword::locate(s, length);
    if (single >= 0 && !banned(codeword, single)) {
        Change change{single, s.s0};
        int fit = fit_of(codeword, change);
        if (fit >= min_fit && (kGeometry.cross[codeword][single] >= 0 || !any_p_fails()) &&
            (!strategy_.careful || fit != kCrossSingle || chain_confirms(codeword, change))) {
            apply(codeword, change);
            return true;
        }
    }
    if (min_fit > kForcedPairFit) return false;
    int positions[kMaxLength];
    if (candidates(codeword, positions) != 2) return false;
    if (kGeometry.cross[codeword][positions[0]] < 0 && any_p_fails()) return false;
    if (banned(codeword, positions[0]) || banned(codeword, positions[1])) return false;
    codeword::Pair e = codeword::solve_erasures(s, length, positions[0], positions[1]);
    Change first{positions[0], e.first};
    Change second{positions[1], e.second};
    if (e.first != 0 && fit_of(codeword, first) < kNoCross) return false;
    if (e.second != 0 && fit_of(codeword, second) < kNoCross) return false;
    apply(codeword, first);
    apply(codeword, second);
    return true;
}

// Applies the change, then the one error each crossing codeword it leaves
// failing puts elsewhere, and so on: confirmed when a codeword holds at the
// end of the chain. Leaves everything as it was.
bool PlaneDecoder::chain_confirms(int codeword, Change change) {
    std::size_t mark = log_.size();
    bool confirmed = false;
    for (int step = 0; step < kMaxChain; ++step) {
        apply(codeword, change);
        int cross = kGeometry.cross[codeword][change.position];
        if (cross < 0) break;
        if (!fails(cross)) {
            confirmed = true;
            break;
        }
        int at = kGeometry.cross_position[codeword][change.position];
        int next = codeword::locate(syndrome_[cross], length_of(cross));
        if (next < 0 || next == at || !is_candidate(cross, next)) break;
        codeword = cross;
        change = {next, syndrome_[cross].s0};
    }
    undo_to(mark);
    return confirmed;
}

bool PlaneDecoder::pass(int min_fit) {
    bool progress = false;
    for (int k = 0; k < kCodewords; ++k) progress |= correct(order_[k], min_fit);
    return progress;
}

bool PlaneDecoder::correct_together() {
    bool progress = false;
    for (int k = 0; k < kCodewords; ++k) {
        int codeword = order_[k];
        if (!fails(codeword)) continue;
        --budget_;
        int length = length_of(codeword);
        Change offered[kMaxLength];
        int n = 0;
        Syndrome after = syndrome_[codeword];
        for (int position = 0; position < length; ++position) {
            int cross = kGeometry.cross[codeword][position];
            if (!fails(cross)) continue;
            Syndrome s = syndrome_[cross];
            if (codeword::locate(s, length_of(cross)) !=
                    kGeometry.cross_position[codeword][position] ||
                banned(codeword, position))
                continue;
            offered[n++] = {position, s.s0};
            after = after ^ codeword::contribution(length, position, s.s0);
        }
        // One offered error alone is a plain correction of the crossing
        // codeword; two or more are taken when together they fit.
        if (n < 2 || !after.holds()) continue;
        for (int i = 0; i < n; ++i) apply(codeword, offered[i]);
        progress = true;
    }
    return progress;
}

bool PlaneDecoder::solve_crossings() {
    int failing_p[kPCount];
    int failing_q[layout::kQCount];
    int p_count = 0;
    int q_count = 0;
    for (int c = 0; c < kPCount; ++c) {
        if (fails(c)) failing_p[p_count++] = c;
    }
    for (int q = 0; q < layout::kQCount; ++q) {
        if (fails(kPCount + q)) failing_q[q_count++] = q;
    }
    int unknowns = p_count * q_count;
    int equations = 2 * (p_count + q_count);
    if (unknowns == 0 || unknowns > kMaxUnknowns || equations - unknowns < kMinSolveChecks) {
        return false;
    }
    budget_ -= unknowns;

    // Unknown i * q_count + j is the word where P column failing_p[i] meets
    // Q codeword failing_q[j]; there it sits at row (column + q) mod 26.
    LinearSystem system;
    system.unknowns = unknowns;
    for (int i = 0; i < p_count; ++i) {
        int column = failing_p[i];
        std::uint8_t* sum = system.a[system.equations++];
        std::uint8_t* weighted = system.a[system.equations++];
        for (int j = 0; j < q_count; ++j) {
            int row = (column + failing_q[j]) % layout::kRows;
            sum[i * q_count + j] = 1;
            weighted[i * q_count + j] = gf::exp(layout::kPLength - 1 - row);
        }
        sum[unknowns] = syndrome_[column].s0;
        weighted[unknowns] = syndrome_[column].s1;
    }
    for (int j = 0; j < q_count; ++j) {
        Syndrome s = syndrome_[kPCount + failing_q[j]];
        std::uint8_t* sum = system.a[system.equations++];
        std::uint8_t* weighted = system.a[system.equations++];
        for (int i = 0; i < p_count; ++i) {
            sum[i * q_count + j] = 1;
            weighted[i * q_count + j] = gf::exp(layout::kQLength - 1 - failing_p[i]);
        }
        sum[unknowns] = s.s0;
        weighted[unknowns] = s.s1;
    }
    std::uint8_t errors[kMaxUnknowns];
    if (!solve_unique(system, kMinSolveChecks, errors)) return false;
    for (int i = 0; i < p_count; ++i) {
        for (int j = 0; j < q_count; ++j) {
            int row = (failing_p[i] + failing_q[j]) % layout::kRows;
            apply(failing_p[i], {row, errors[i * q_count + j]});
        }
    }
    return true;
}

bool PlaneDecoder::solve_sparse_crossings(int tries, int suspect,
                                          const std::vector<Logged>& undone) {
    int failing_p[kPCount];
    int failing_q[layout::kQCount];
    int p_count = 0;
    int q_count = 0;
    for (int c = 0; c < kPCount; ++c) {
        if (fails(c) || c == suspect) failing_p[p_count++] = c;
    }
    for (int q = 0; q < layout::kQCount; ++q) {
        if (fails(kPCount + q) || kPCount + q == suspect) failing_q[q_count++] = q;
    }
    if (p_count == 0 && q_count == 0) {
        // The peeling alone left every codeword holding: that is a solution
        // as it stands.
        sparse_pending_.push_back(undone);
        return true;
    }
    if (p_count == 0 || q_count == 0) return false;
    int crossings = p_count * q_count;
    int unknowns = crossings + 2 * q_count;
    int equations = 2 * (p_count + q_count);
    // Each information set tried is a unit of work.
    tries = std::min(tries, budget_);
    if (unknowns > kMaxSparseUnknowns || tries <= 0) return false;
    budget_ -= tries;

    // Unknown i * q_count + j is the word where P column failing_p[i] meets
    // Q codeword failing_q[j]; crossings + 2 * j + t the Q parity word t of
    // failing_q[j].
    int stride = unknowns + 1;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(equations * stride));
    auto row = [&](int e) { return rows.data() + static_cast<std::ptrdiff_t>(e) * stride; };
    for (int i = 0; i < p_count; ++i) {
        int column = failing_p[i];
        std::uint8_t* sum = row(2 * i);
        std::uint8_t* weighted = row(2 * i + 1);
        for (int j = 0; j < q_count; ++j) {
            int r = (column + failing_q[j]) % layout::kRows;
            sum[i * q_count + j] = 1;
            weighted[i * q_count + j] = gf::exp(layout::kPLength - 1 - r);
        }
        sum[unknowns] = syndrome_[column].s0;
        weighted[unknowns] = syndrome_[column].s1;
    }
    for (int j = 0; j < q_count; ++j) {
        Syndrome s = syndrome_[kPCount + failing_q[j]];
        std::uint8_t* sum = row(2 * (p_count + j));
        std::uint8_t* weighted = row(2 * (p_count + j) + 1);
        for (int i = 0; i < p_count; ++i) {
            sum[i * q_count + j] = 1;
            weighted[i * q_count + j] = gf::exp(layout::kQLength - 1 - failing_p[i]);
        }
        for (int t = 0; t < 2; ++t) {
            sum[crossings + 2 * j + t] = 1;
            weighted[crossings + 2 * j + t] = gf::exp(1 - t);
        }
        sum[unknowns] = s.s0;
        weighted[unknowns] = s.s1;
    }
    std::vector<std::uint8_t> odds(static_cast<std::size_t>(unknowns), kCrossingOdds);
    for (int j = 0; j < q_count; ++j) {
        odds[static_cast<std::size_t>(crossings + 2 * j)] = kParityOdds;
        odds[static_cast<std::size_t>(crossings + 2 * j + 1)] = kParityOdds;
    }
    for (int i = 0; i < p_count; ++i) {
        int at = codeword::locate(syndrome_[failing_p[i]], layout::kPLength);
        for (int j = 0; j < q_count && at >= 0; ++j) {
            if ((failing_p[i] + failing_q[j]) % layout::kRows == at)
                odds[static_cast<std::size_t>(i * q_count + j)] = kLocatedOdds;
        }
    }
    for (int j = 0; j < q_count; ++j) {
        int at = codeword::locate(syndrome_[kPCount + failing_q[j]], layout::kQLength);
        if (at < 0) continue;
        for (int i = 0; i < p_count; ++i) {
            if (failing_p[i] == at) odds[static_cast<std::size_t>(i * q_count + j)] = kLocatedOdds;
        }
        if (at >= layout::kColumns)
            odds[static_cast<std::size_t>(crossings + 2 * j + (at - layout::kColumns))] =
                kLocatedOdds;
    }
    std::vector<std::uint8_t> errors(static_cast<std::size_t>(unknowns * kMostSparseTied));
    Sparsest found = solve_sparsest(rows.data(), stride, equations, unknowns, tries, odds.data(),
                                    kMostSparseTied, errors.data());
    if (found.weight < 0 || found.tied || found.rank - found.weight < kMinSparseSlack) return false;
    // Each solution as the changes that make it, for next_solution to offer
    // in turn.
    for (int k = 0; k < found.count; ++k) {
        const std::uint8_t* e = errors.data() + static_cast<std::ptrdiff_t>(k) * unknowns;
        std::vector<Logged> changes = undone;
        for (int i = 0; i < p_count; ++i) {
            for (int j = 0; j < q_count; ++j) {
                std::uint8_t value = e[i * q_count + j];
                int r = (failing_p[i] + failing_q[j]) % layout::kRows;
                if (value != 0)
                    changes.push_back({static_cast<std::int16_t>(failing_p[i]),
                                       static_cast<std::int8_t>(r), value});
            }
        }
        for (int j = 0; j < q_count; ++j) {
            for (int t = 0; t < 2; ++t) {
                std::uint8_t value = e[crossings + 2 * j + t];
                if (value != 0)
                    changes.push_back({static_cast<std::int16_t>(kPCount + failing_q[j]),
                                       static_cast<std::int8_t>(layout::kColumns + t), value});
            }
        }
        sparse_pending_.push_back(std::move(changes));
    }
    return found.count > 0;
}

void PlaneDecoder::find_suspects() {
    suspects_.clear();
    next_suspect_ = 0;
    for (std::size_t begin = 0; begin < sparse_mark_;) {
        std::size_t end = begin + 1;
        while (end < sparse_mark_ && log_[end].codeword == log_[begin].codeword) ++end;
        int score = 0;
        for (std::size_t i = begin; i < end; ++i) {
            int cross = kGeometry.cross[log_[i].codeword][log_[i].position];
            if (fails(cross)) ++score;
        }
        if (score > 0)
            suspects_.push_back(
                {begin, end, score,
                 std::vector<Logged>(log_.begin() + static_cast<std::ptrdiff_t>(begin),
                                     log_.begin() + static_cast<std::ptrdiff_t>(end))});
        begin = end;
    }
    std::stable_sort(suspects_.begin(), suspects_.end(),
                     [](const Suspect& a, const Suspect& b) { return a.score > b.score; });
    if (suspects_.size() > static_cast<std::size_t>(kMostSuspects))
        suspects_.resize(static_cast<std::size_t>(kMostSuspects));
}

void PlaneDecoder::peel(int stage, const std::vector<Logged>& banned) {
    undo_to(0);
    banned_ = banned;
    peel_for_sparse(stage);
    banned_.clear();
    sparse_mark_ = log_.size();
    peeled_plainly_ = banned.empty();
}

void PlaneDecoder::solve_with_suspect(const Suspect& suspect, bool ban) {
    if (ban) {
        peel(peeling_, suspect.steps);
        solve_sparse_crossings(kSuspectTries, -1, {});
        return;
    }
    if (!peeled_plainly_) peel(peeling_, {});
    undo_to(sparse_mark_);
    auto same = [](const Logged& a, const Logged& b) {
        return a.codeword == b.codeword && a.position == b.position && a.error == b.error;
    };
    // The peeling is the same as the one the suspect was taken from, unless
    // the work ran out in between.
    if (suspect.end > log_.size() ||
        !std::equal(suspect.steps.begin(), suspect.steps.end(),
                    log_.begin() + static_cast<std::ptrdiff_t>(suspect.begin), same))
        return;
    for (const Logged& step : suspect.steps) flip(step.codeword, {step.position, step.error});
    solve_sparse_crossings(kSuspectTries, suspect.steps.front().codeword, suspect.steps);
    for (const Logged& step : suspect.steps) flip(step.codeword, {step.position, step.error});
}

void PlaneDecoder::peel_sure() {
    for (int round = 0; round < kMaxSettleRounds && budget_ > 0; ++round) {
        if (pass(kCrossHolds) || correct_together()) continue;
        bool progress = false;
        for (int k = 0; k < kPCount; ++k) progress |= correct(k, kCrossFails);
        if (!progress) return;
    }
}

void PlaneDecoder::peel_for_sparse(int stage) {
    switch (stage) {
        case 0:
            settle();
            break;
        case 1:
        case 2:
            settle();
            peel_located(stage == 2);
            break;
        case 3:
            peel_sure();
            break;
        default:
            peel_ranked(stage == 5);
            break;
    }
}

void PlaneDecoder::peel_ranked(bool p_first) {
    for (int step = 0; step < kMaxRankedSteps && budget_ > 0; ++step) {
        if (pass(kCrossHolds) || correct_together()) continue;
        if (correct_likeliest(p_first)) continue;
        if (solve_crossings() || pass(kForcedPairFit)) continue;
        return;
    }
}

bool PlaneDecoder::correct_likeliest(bool p_first) {
    int best = -1;
    int best_rank = 0;
    Change best_change;
    for (int k = 0; k < kCodewords; ++k) {
        if (!fails(k)) continue;
        --budget_;
        int single = codeword::locate(syndrome_[k], length_of(k));
        if (single < 0 || banned(k, single) || claimed_elsewhere(k, single)) continue;
        if (kGeometry.cross[k][single] < 0 && any_p_fails()) continue;
        Change change{single, syndrome_[k].s0};
        int fit = fit_of(k, change);
        if (fit < kCrossFails) continue;
        // The fit first (or, for p_first, a P codeword first, as one error
        // of its 26 symbols is less often feigned by two than one of 45);
        // then a chain of corrections that ends in a holding codeword; then
        // a P codeword.
        bool p = k < kPCount;
        int rank = (fit - kCrossFails + 1) * kFitRank + (p ? 1 : 0);
        if (p_first && p) rank += 4 * kFitRank;
        if (fit == kCrossSingle && chain_confirms(k, change)) rank += kFitRank / 2;
        if (rank > best_rank) {
            best_rank = rank;
            best = k;
            best_change = change;
        }
    }
    if (best < 0) return false;
    apply(best, best_change);
    return true;
}

void PlaneDecoder::peel_located(bool q_too) {
    for (int round = 0; round < kMaxSettleRounds && budget_ > 0; ++round) {
        bool progress = false;
        for (int k = 0; k < (q_too ? kCodewords : kPCount); ++k)
            progress |= correct(k, kCrossFails);
        if (!progress) return;
        settle();
    }
}

void PlaneDecoder::settle() {
    for (int round = 0; round < kMaxSettleRounds && budget_ > 0; ++round) {
        if (!(pass(kCrossHolds) || correct_together() || pass(kCrossSingle) || pass(kNoCross) ||
              solve_crossings())) {
            return;
        }
    }
}

bool PlaneDecoder::claimed_elsewhere(int codeword, int position) const {
    for (int p = 0; p < length_of(codeword); ++p) {
        int cross = kGeometry.cross[codeword][p];
        if (p == position || !fails(cross)) continue;
        if (codeword::locate(syndrome_[cross], length_of(cross)) ==
            kGeometry.cross_position[codeword][p]) {
            return true;
        }
    }
    return false;
}

int PlaneDecoder::collect_guesses(Move* moves, int capacity) {
    int count = 0;
    auto add = [&](const Move& move) {
        if (count < capacity) moves[count++] = move;
    };
    for (int i = 0; i < kCodewords; ++i) {
        int k = order_[i];
        if (!fails(k)) continue;
        --budget_;
        int length = length_of(k);
        Syndrome s = syndrome_[k];
        int single = codeword::locate(s, length);
        if (single >= 0) {
            Change change{single, s.s0};
            int fit = claimed_elsewhere(k, single) ? kContradicted : fit_of(k, change);
            add({k, 1, {change, {}}, fit});
        }
        int positions[kMaxLength];
        int n = candidates(k, positions);
        if (n < 3 || n > kMaxPairCandidates) continue;
        budget_ -= n * (n - 1) / 2;
        for (int a = 0; a < n; ++a) {
            for (int b = a + 1; b < n; ++b) {
                codeword::Pair e = codeword::solve_erasures(s, length, positions[a], positions[b]);
                if (e.first == 0 || e.second == 0) continue;
                Change first{positions[a], e.first};
                Change second{positions[b], e.second};
                int fit_first = fit_of(k, first);
                int fit_second = fit_of(k, second);
                if (fit_first < kNoCross || fit_second < kNoCross) continue;
                if (fit_first + fit_second < kMinPairFit) continue;
                add({k, 2, {first, second}, fit_first + fit_second});
            }
        }
    }
    return count;
}

// A state is the better the fewer bytes it has changed and the fewer
// codewords still fail: the most likely errors are the fewest that explain
// the syndromes, and every failing codeword needs at least half a change.
int PlaneDecoder::cost() const {
    return static_cast<int>(log_.size()) + failing_count();
}

bool PlaneDecoder::take_best_guess() {
    constexpr int kCapacity = 256;
    Move moves[kCapacity];
    int count = collect_guesses(moves, kCapacity);
    std::stable_sort(moves, moves + count,
                     [](const Move& a, const Move& b) { return a.fit > b.fit; });
    count = std::min(count, kMaxLookaheads);

    struct Lookahead {
        int move;
        int cost;
        int failing;
    };
    Lookahead outcomes[kMaxLookaheads];
    int progressing = 0;
    int failing_now = failing_count();
    for (int i = 0; i < count && budget_ > 0; ++i) {
        std::size_t mark = log_.size();
        apply(moves[i]);
        settle();
        int failing = failing_count();
        if (failing < failing_now) outcomes[progressing++] = {i, cost(), failing};
        undo_to(mark);
    }
    if (progressing == 0) return false;
    std::stable_sort(outcomes, outcomes + progressing, [](const Lookahead& a, const Lookahead& b) {
        return a.cost < b.cost || (a.cost == b.cost && a.failing < b.failing);
    });
    GuessPoint point;
    point.mark = log_.size();
    point.count = std::min(progressing, kAlternatives + 1);
    for (int i = 0; i < point.count; ++i) point.ranked[i] = moves[outcomes[i].move];
    path_.push_back(point);
    apply(point.ranked[0]);
    settle();
    return true;
}

bool PlaneDecoder::guess_on() {
    while (budget_ > 0 && !all_hold()) {
        if (!take_best_guess()) break;
    }
    return all_hold();
}

bool PlaneDecoder::next_solution() {
    if (strategy_.sparse) {
        while (true) {
            if (!sparse_pending_.empty()) {
                undo_to(sparse_mark_);
                for (const Logged& change : sparse_pending_.back())
                    apply(change.codeword, {change.position, change.error});
                sparse_pending_.pop_back();
                if (within_limit()) return true;
                continue;
            }
            if (next_suspect_ < 2 * suspects_.size()) {
                if (budget_ <= 0) return false;
                std::size_t k = next_suspect_++;
                solve_with_suspect(suspects_[k / 2], k % 2 == 1);
                continue;
            }
            if (sparse_stage_ == 2 * kPeelings) return false;
            // Every way of peeling is solved as it is first; then the same
            // ways again, each with its steps in doubt.
            int stage = sparse_stage_++;
            peeling_ = stage % kPeelings;
            log_.reserve(1024);
            peel(peeling_, {});
            if (stage < kPeelings) {
                solve_sparse_crossings(kSparseTries, -1, {});
            } else {
                find_suspects();
            }
        }
    }
    if (!started_) {
        started_ = true;
        undo_to(0);
        settle();
        if (guess_on() && within_limit()) return true;
    }
    while (!path_.empty() && budget_ > 0) {
        GuessPoint& point = path_.back();
        if (point.taken + 1 >= point.count) {
            path_.pop_back();
            continue;
        }
        undo_to(point.mark);
        apply(point.ranked[++point.taken]);
        settle();
        if (guess_on() && within_limit()) return true;
    }
    return false;
}

}  // namespace ecc
