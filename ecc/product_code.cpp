#include "ecc/product_code.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "cd/sector.h"
#include "ecc/erasures.h"
#include "ecc/layout.h"
#include "ecc/parity.h"
#include "ecc/plane_decoder.h"

namespace ecc {
namespace {

using Frame = std::array<std::uint8_t, cd::kSectorSize>;
using PlaneBytes = std::array<std::uint8_t, layout::kPlaneWords>;

// The first decoder alone corrects nearly every sector that can be; the
// others are asked only when it fails or its solution is refused, the one
// that solves the crossings of the failing codewords last.
constexpr Strategy kStrategies[] = {{false, 0}, {true, 0}, {false, 1}, {true, 1}, {false, 0, true}};
// Solutions kept per plane. Each pairing put to the EDC is a chance of one in
// 2^32 that a wrong one passes, so their number stays small. The decoder of
// the crossings offers a few more, as it comes when the others are spent.
constexpr std::size_t kMostSolutions = 16;
constexpr std::size_t kMostSparseSolutions = kMostSolutions + 4;

PlaneBytes take_plane(const std::uint8_t* sector, int plane) {
    PlaneBytes bytes;
    for (int word = 0; word < layout::kPlaneWords; ++word)
        bytes[static_cast<std::size_t>(word)] = sector[layout::byte_of(word, plane)];
    return bytes;
}

void put_plane(std::uint8_t* sector, int plane, const PlaneBytes& bytes) {
    for (int word = 0; word < layout::kPlaneWords; ++word)
        sector[layout::byte_of(word, plane)] = bytes[static_cast<std::size_t>(word)];
}

int decoder_work = kDecoderWork;

// The decoder that solves the crossings is asked last and spends most of its
// work on information sets, each far cheaper than a guess tried ahead: it
// gets three times the work of one that guesses.
constexpr int kSparseWorkFactor = 3;

int work_of(Strategy strategy) {
    return strategy.sparse ? kSparseWorkFactor * decoder_work : decoder_work;
}

int failing_in(const Syndromes& syndromes, int plane) {
    int count = 0;
    for (const Syndrome& s : syndromes.p[plane]) count += s.holds() ? 0 : 1;
    for (const Syndrome& s : syndromes.q[plane]) count += s.holds() ? 0 : 1;
    return count;
}

// Whether no decoder of any strategy can offer a solution for a plane that
// fails, so the sector cannot be corrected and the search would be spent in
// vain. Every strategy corrects by the same kinds of step (one error of a
// codeword, two at places its crossing codewords leave open, the errors the
// crossing codewords each put on one, the crossings of the failing
// codewords solved together) and differs only in which it takes first; none
// offers a solution that changes more than kMostChanges bytes of a plane.
// Any solution changes at least least_changes bytes of it (the syndromes
// alone bound that, whatever the steps), so a plane where that is more has
// no solution a decoder offers, and a sector needs one for each plane that
// fails. The test costs one look at 138 syndromes.
//
// The limit takes nothing that was corrected before it: the sectors that
// are corrected need far fewer changes (random damage of 96 bytes about 45
// a plane, a burst of 128 bytes up to 64; a burst of 160 bytes, about 70 a
// plane, is never corrected), while a sector of random bytes needs about 80
// in each plane, below 72 in both only once in some 10^7 sectors.
bool beyond_every_decoder(const Syndromes& syndromes, int plane) {
    return PlaneDecoder::least_changes(syndromes, plane) > PlaneDecoder::kMostChanges;
}

// The places a plane is solved for, from the pointers: the flagged words,
// then those and the words the single errors of the codewords without any
// of them point at. Empty when the pointers flag nothing of the plane, or
// more than the checks can fix.
std::vector<std::vector<int>> erasure_trials(const std::uint8_t* pointers,
                                             const Syndromes& syndromes, int plane) {
    std::vector<int> words(layout::kPlaneWords);
    int flagged = flagged_words(pointers, plane, words.data());
    if (flagged == 0 || flagged > kMostErasures) return {};
    std::vector<std::vector<int>> trials;
    trials.emplace_back(words.begin(), words.begin() + flagged);
    int with_located = add_located_errors(syndromes, plane, words.data(), flagged);
    if (with_located > flagged) trials.emplace_back(words.begin(), words.begin() + with_located);
    return trials;
}

}  // namespace

void set_decoder_work(int units) {
    decoder_work = units;
}

Correction correct_product_code(std::uint8_t* sector, Acceptance accept,
                                const std::uint8_t* pointers) {
    Syndromes syndromes = compute_syndromes(sector);
    int failing[2] = {failing_in(syndromes, 0), failing_in(syndromes, 1)};
    if (failing[0] == 0 && failing[1] == 0)
        return accept(sector) ? Correction::corrected : Correction::not_found;
    bool searched[2] = {false, false};
    std::vector<std::vector<int>> erasures[2];
    for (int plane = 0; plane < 2; ++plane) {
        if (failing[plane] == 0) continue;
        searched[plane] = !beyond_every_decoder(syndromes, plane);
        if (pointers) erasures[plane] = erasure_trials(pointers, syndromes, plane);
        if (!searched[plane] && erasures[plane].empty()) return Correction::hopeless;
    }

    // The solutions of each plane found so far; a plane that holds already
    // has the one it came with.
    std::vector<PlaneBytes> found[2];
    for (int plane = 0; plane < 2; ++plane) {
        if (failing[plane] == 0) found[plane].push_back(take_plane(sector, plane));
    }
    Frame trial;
    // Puts the newest solution of `plane` with each one of the other plane.
    auto pair_newest = [&](int plane) {
        for (const PlaneBytes& other : found[1 - plane]) {
            std::memcpy(trial.data(), sector, cd::kSectorSize);
            put_plane(trial.data(), plane, found[plane].back());
            put_plane(trial.data(), 1 - plane, other);
            if (accept(trial.data())) {
                std::memcpy(sector, trial.data(), cd::kSectorSize);
                return true;
            }
        }
        return false;
    };

    // Adds the plane of `work` as a solution unless it is one already; true
    // when it completes a sector that is accepted.
    auto offer = [&](const Frame& work, int plane) {
        PlaneBytes solution = take_plane(work.data(), plane);
        if (std::find(found[plane].begin(), found[plane].end(), solution) != found[plane].end())
            return false;
        found[plane].push_back(solution);
        return pair_newest(plane);
    };

    // A plane the checks leave one degree of freedom in, for the EDC.
    std::vector<ErasureSolution> open[2];
    for (int plane = 0; plane < 2; ++plane) {
        for (const std::vector<int>& words : erasures[plane]) {
            ErasureSolution solution;
            if (!solve_erasures(syndromes, plane, words.data(), static_cast<int>(words.size()),
                                solution))
                continue;
            if (solution.open) {
                open[plane].push_back(solution);
                continue;
            }
            Frame work;
            std::memcpy(work.data(), sector, cd::kSectorSize);
            put_erasures(work.data(), plane, solution, 0);
            if (offer(work, plane)) return Correction::corrected;
            break;  // the flags alone explain the plane: nothing to add to them
        }
    }
    // Each value of the open degree, with each solution of the other plane:
    // taken only when exactly one is accepted, as the EDC is a check of
    // fixed strength and here it decides among many.
    for (int plane = 0; plane < 2; ++plane) {
        for (const ErasureSolution& solution : open[plane]) {
            int accepted = 0;
            Frame taken;
            for (int multiple = 0; multiple < 256 && accepted < 2; ++multiple) {
                for (const PlaneBytes& other : found[1 - plane]) {
                    std::memcpy(trial.data(), sector, cd::kSectorSize);
                    put_plane(trial.data(), 1 - plane, other);
                    put_erasures(trial.data(), plane, solution,
                                 static_cast<std::uint8_t>(multiple));
                    if (!accept(trial.data())) continue;
                    ++accepted;
                    taken = trial;
                }
            }
            if (accepted == 1) {
                std::memcpy(sector, taken.data(), cd::kSectorSize);
                return Correction::corrected;
            }
        }
    }
    // A burst over the last rows leaves both planes open alike: every pair
    // of values, 65536 trials of the EDC, a few hundred milliseconds.
    if (!open[0].empty() && !open[1].empty()) {
        int accepted = 0;
        Frame taken;
        for (int first = 0; first < 256 && accepted < 2; ++first) {
            Frame base;
            std::memcpy(base.data(), sector, cd::kSectorSize);
            put_erasures(base.data(), 0, open[0].front(), static_cast<std::uint8_t>(first));
            for (int second = 0; second < 256 && accepted < 2; ++second) {
                trial = base;
                put_erasures(trial.data(), 1, open[1].front(), static_cast<std::uint8_t>(second));
                if (!accept(trial.data())) continue;
                ++accepted;
                taken = trial;
            }
        }
        if (accepted == 1) {
            std::memcpy(sector, taken.data(), cd::kSectorSize);
            return Correction::corrected;
        }
    }

    for (Strategy strategy : kStrategies) {
        Frame work;
        std::memcpy(work.data(), sector, cd::kSectorSize);
        PlaneDecoder decoders[2] = {
            PlaneDecoder(work.data(), 0, syndromes, strategy, work_of(strategy)),
            PlaneDecoder(work.data(), 1, syndromes, strategy, work_of(strategy))};
        bool more[2] = {searched[0], searched[1]};
        while (more[0] || more[1]) {
            for (int plane = 0; plane < 2; ++plane) {
                if (!more[plane]) continue;
                std::size_t most = strategy.sparse ? kMostSparseSolutions : kMostSolutions;
                if (found[plane].size() >= most || !decoders[plane].next_solution()) {
                    more[plane] = false;
                    continue;
                }
                if (offer(work, plane)) return Correction::corrected;
            }
        }
    }
    return Correction::not_found;
}

}  // namespace ecc
