// Corrects the errors of one plane of a sector in place, codeword by
// codeword, keeping the syndromes of its 43 P and 26 Q codewords in step with
// every byte it changes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ecc/layout.h"
#include "ecc/parity.h"

namespace ecc {

class PlaneDecoder {
  public:
    PlaneDecoder(std::uint8_t* sector, int plane, const Syndromes& syndromes);
    // True when every codeword of the plane holds in the end.
    bool decode();

    // The codewords of a plane in one numbering: P columns first, then Q.
    static constexpr int kCodewords = layout::kPCount + layout::kQCount;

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

    bool all_hold() const;
    int failing_count() const;
    bool any_p_fails() const;
    bool fails(int codeword) const { return codeword >= 0 && !syndrome_[codeword].holds(); }
    // Positions of a codeword where an error may sit: those whose crossing
    // codeword fails or that no other codeword covers.
    int candidates(int codeword, int* positions) const;
    bool is_candidate(int codeword, int position) const;
    int fit_of(int codeword, Change change) const;
    bool claimed_elsewhere(int codeword, int position) const;

    void flip(int codeword, Change change);
    void apply(int codeword, Change change);
    void apply(const Move& move);
    void undo_to(std::size_t mark);

    // Steps that are taken without a second thought.
    bool correct(int codeword, int min_fit);
    bool pass(int min_fit);
    bool solve_crossings();
    void settle();

    // Guesses, each tried ahead and kept only when it leads furthest.
    int collect_guesses(Move* moves, int capacity);
    int cost() const;
    bool take_best_guess();

    std::uint8_t* sector_;
    int plane_;
    std::array<Syndrome, kCodewords> syndrome_;
    std::vector<Logged> log_;
    int budget_;
};

}  // namespace ecc
