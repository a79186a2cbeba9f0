// Corrects the errors of one plane of a sector in place, codeword by
// codeword, keeping the syndromes of its 43 P and 26 Q codewords in step with
// every byte it changes. Each state where every codeword holds is a
// solution; a decoder gives them one after another, searching further each
// time, so that a caller who can tell a wrong one (by the EDC) asks again.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ecc/layout.h"
#include "ecc/parity.h"

namespace ecc {

// How a decoder goes about it. Decoders of different strategies err on
// different sectors, so a repair that tries several corrects more of them.
struct Strategy {
    // A correction whose crossing codeword is left with one error elsewhere
    // is taken without a guess only when the chain of such corrections it
    // starts ends in a codeword that holds.
    bool careful = false;
    // The order codewords are visited in: 0 as numbered, 1 a fixed shuffle.
    int order = 0;
    // Instead of guessing, the crossings of the failing codewords are
    // solved for their fewest errors, after each of a few ways of peeling.
    // It costs more than a decoder that guesses well, and is asked only
    // when those found nothing.
    bool sparse = false;
};

class PlaneDecoder {
  public:
    // `budget`: the units of work (a codeword decoded, a pair of places
    // tried) the decoder may spend in all.
    PlaneDecoder(std::uint8_t* sector, int plane, const Syndromes& syndromes, Strategy strategy,
                 int budget);
    // Leaves the plane in its next solution: first the one that the best
    // guess at each step leads to, then those found by taking the other
    // guesses, latest first. False when there is none left within the work
    // budget; the plane is then in no particular state.
    bool next_solution();

    // The codewords of a plane in one numbering: P columns first, then Q.
    static constexpr int kCodewords = layout::kPCount + layout::kQCount;

    // The most bytes of one plane a solution may change. None of more is
    // offered: damage of that size is no longer told from a wrong solution
    // that happens to pass the EDC, and no sector is saved that needs it.
    static constexpr int kMostChanges = 72;
    // The fewest bytes of `plane` that any state where every codeword holds
    // differs in from the one these syndromes describe.
    static int least_changes(const Syndromes& syndromes, int plane);

  private:
    struct Change {
        int position = 0;
        std::uint8_t error = 0;
    };
    // A correction of one or two bytes of one codeword, and how well it fits
    // the crossing codewords it touches.
    struct Move {
        int codeword = 0;
        int count = 0;
        Change changes[2];
        int fit = 0;
    };
    struct Logged {
        std::int16_t codeword;
        std::int8_t position;
        std::uint8_t error;
    };
    // A step where a guess was taken: the log as it stood before it, and the
    // guesses that made progress, best first.
    static constexpr int kAlternatives = 8;
    struct GuessPoint {
        std::size_t mark = 0;
        int count = 0;
        int taken = 0;
        Move ranked[kAlternatives + 1];
    };

    bool all_hold() const;
    bool within_limit() const { return log_.size() <= static_cast<std::size_t>(kMostChanges); }
    int failing_count() const;
    bool any_p_fails() const;
    bool fails(int codeword) const { return codeword >= 0 && !syndrome_[codeword].holds(); }
    // Positions of a codeword where an error may sit: those whose crossing
    // codeword fails or that no other codeword covers.
    int candidates(int codeword, int* positions) const;
    bool is_candidate(int codeword, int position) const;
    int fit_of(int codeword, Change change) const;
    bool claimed_elsewhere(int codeword, int position) const;
    bool chain_confirms(int codeword, Change change);

    void flip(int codeword, Change change);
    void apply(int codeword, Change change);
    void apply(const Move& move);
    void undo_to(std::size_t mark);

    // Steps that are taken without a second thought.
    bool correct(int codeword, int min_fit);
    bool pass(int min_fit);
    bool correct_together();
    bool solve_crossings();
    // The fewest errors at the crossings of the failing codewords (and the
    // Q parity words of the failing Q ones) that make every codeword hold,
    // put in sparse_pending_: none when the search finds none sparse enough,
    // or too many as sparse. `tries` information sets at most. `suspect`
    // (or -1) is a codeword that holds yet is solved with the failing ones,
    // after the peeling's changes `undone` were taken back, which each
    // solution then starts with. True when it found any.
    bool solve_sparse_crossings(int tries, int suspect, const std::vector<Logged>& undone);
    // A step of the peeling that may have been wrong: log_[begin, end), the
    // changes of one codeword, and how many of them lie where a codeword
    // that still fails crosses.
    struct Suspect {
        std::size_t begin = 0;
        std::size_t end = 0;
        int score = 0;
        std::vector<Logged> steps;
    };
    // The steps of the peeling up to sparse_mark_ that left an error where
    // a failing codeword crosses, most such first.
    void find_suspects();
    // Solves the crossings once more, with the step taken back and its
    // codeword solved with the failing ones, or (`ban`) with the plane
    // peeled again without that step.
    void solve_with_suspect(const Suspect& suspect, bool ban);
    // Undoes everything and peels the plane the way `stage` tells, never
    // taking a change in `banned`; sparse_mark_ is then the end of it.
    void peel(int stage, const std::vector<Logged>& banned);
    bool banned(int codeword, int position) const;
    void settle();
    // The ways of peeling before the crossings are solved: 0 settle; 1 and 2
    // settle, then take every located single error of the P (1) or of all
    // (2) codewords that no holding codeword vouches against, settling
    // after each pass; 3 only the surest steps and the P codewords' located
    // single errors; 4 and 5 ranked (see peel_ranked).
    void peel_for_sparse(int stage);
    void peel_located(bool q_too);
    void peel_sure();
    // 4 and 5: one step at a time, the likeliest first, settling after
    // each: a pass takes every step of its kind at once, in the order of
    // the codewords, so a doubtful step may come before the sure steps that
    // would have settled its codeword first.
    void peel_ranked(bool p_first);
    bool correct_likeliest(bool p_first);

    // Guesses, each tried ahead and ranked by where it leads.
    int collect_guesses(Move* moves, int capacity);
    int cost() const;
    bool take_best_guess();
    bool guess_on();

    std::uint8_t* sector_;
    int plane_;
    Strategy strategy_;
    const std::uint8_t* order_;
    std::array<Syndrome, kCodewords> syndrome_;
    std::vector<Logged> log_;
    std::vector<GuessPoint> path_;
    int budget_;
    bool started_ = false;
    // The next way of peeling before the crossings are solved: each of them
    // once, then each again with its suspects.
    int sparse_stage_ = 0;
    // Solutions of the crossings not offered yet, each as its changes from
    // the plane at sparse_mark_.
    std::vector<std::vector<Logged>> sparse_pending_;
    std::size_t sparse_mark_ = 0;
    // The suspects of the latest peeling, and the next to try: two tries
    // each (taken back, then peeled without).
    std::vector<Suspect> suspects_;
    std::size_t next_suspect_ = 0;
    std::vector<Logged> banned_;  // changes the peeling in progress may not make
    int peeling_ = 0;             // the way of peeling in use
    bool peeled_plainly_ = true;  // it was peeled without a ban
};

}  // namespace ecc
