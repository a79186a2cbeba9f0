#include "ecc/sector.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "cd/address.h"
#include "cd/bcd.h"
#include "cd/sector.h"
#include "ecc/codeword.h"
#include "ecc/layout.h"
#include "ecc/mode1.h"
#include "ecc/mode2.h"
#include "ecc/parity.h"

namespace ecc {
namespace {

using Frame = std::array<std::uint8_t, cd::kSectorSize>;

// Disputed bytes of one codeword tried together; their combinations grow
// as (reads) to this power, and each has a chance of one in 2^16 to make the
// codeword hold by accident.
constexpr int kMostDisputed = 8;
constexpr int kMostCombinations = 1024;
// Each settled codeword comes to hold and no byte of a holding one changes,
// so there are at most as many rounds as codewords.
constexpr int kMostDisputeRounds = layout::kPlanes * (layout::kPCount + layout::kQCount);

bool all_zero(const std::uint8_t* bytes, std::size_t length) {
    return std::all_of(bytes, bytes + length, [](std::uint8_t b) { return b == 0; });
}

void put_address(std::uint8_t* sector, std::int32_t address, std::uint8_t mode) {
    std::memcpy(sector, cd::kSyncPattern, cd::kSyncSize);
    cd::put_bcd_msf(address + cd::kLbaOffset, sector + cd::kHeaderOffset);
    sector[cd::kModeOffset] = mode;
}

bool sync_and_address_hold(const std::uint8_t* sector, std::int32_t address, std::uint8_t mode) {
    std::uint8_t expected[cd::kUserDataOffset];
    put_address(expected, address, mode);
    return std::memcmp(sector, expected, sizeof expected) == 0;
}

std::uint8_t mode_byte(TrackMode mode) {
    return mode == TrackMode::mode1 ? cd::kModeOne : kModeTwo;
}

// The sector as it stands, changing nothing: good, unchecked, blank, or
// uncorrectable for anything a repair would have to touch.
Outcome as_it_is(const std::uint8_t* sector, std::int32_t address, TrackMode mode) {
    if (all_zero(sector, cd::kSectorSize)) return {Verdict::uncorrectable, Form::blank};
    if (sync_and_address_hold(sector, address, 0) &&
        all_zero(sector + cd::kUserDataOffset, cd::kSectorSize - cd::kUserDataOffset))
        return {Verdict::good, Form::mode0};
    if (mode == TrackMode::mode1) {
        bool good = check_mode1(sector) == Check::good &&
                    sync_and_address_hold(sector, address, cd::kModeOne);
        return {good ? Verdict::good : Verdict::uncorrectable, Form::mode1};
    }
    bool placed = sync_and_address_hold(sector, address, kModeTwo);
    switch (read_subheader(sector)) {
        case Subheader::form1:
            return {placed && check_form1(sector) == Check::good ? Verdict::good
                                                                 : Verdict::uncorrectable,
                    Form::form1};
        case Subheader::form2:
            if (!placed || check_form2(sector) != Check::good)
                return {Verdict::uncorrectable, Form::form2};
            return {form2_has_edc(sector) ? Verdict::good : Verdict::unchecked, Form::form2};
        case Subheader::disagrees:
            break;
    }
    return {Verdict::uncorrectable, Form::mode2};
}

// A Mode 2 sector whose sync and header are in place: the form its
// subheader says, or, when its two copies disagree, the one that checks.
Outcome of_repair(Repair repair, Form form) {
    return {repair == Repair::repaired ? Verdict::repaired : Verdict::uncorrectable, form,
            repair == Repair::hopeless};
}

Outcome repair_mode2(std::uint8_t* sector, const std::uint8_t* pointers) {
    switch (read_subheader(sector)) {
        case Subheader::form1:
            return of_repair(try_repair_form1(sector, pointers), Form::form1);
        case Subheader::form2:
            return {check_form2(sector) == Check::unrepairable ? Verdict::uncorrectable
                                                               : Verdict::repaired,
                    Form::form2};
        case Subheader::disagrees:
            break;
    }
    // Form 1 parity covers the subheader; a Form 2 EDC does too, so it
    // tells which copy is right.
    Repair as_form1 = try_repair_form1(sector, pointers);
    if (as_form1 == Repair::repaired) return {Verdict::repaired, Form::form1};
    for (int copy = 0; copy < 2; ++copy) {
        Frame trial;
        std::memcpy(trial.data(), sector, cd::kSectorSize);
        std::uint8_t* subheader = trial.data() + kSubheaderOffset;
        std::memcpy(subheader + (1 - copy) * kSubheaderCopySize,
                    subheader + copy * kSubheaderCopySize, kSubheaderCopySize);
        if (read_subheader(trial.data()) == Subheader::form2 && form2_has_edc(trial.data()) &&
            check_form2(trial.data()) == Check::good) {
            std::memcpy(sector, trial.data(), cd::kSectorSize);
            return {Verdict::repaired, Form::form2};
        }
    }
    return {Verdict::uncorrectable, Form::mode2, as_form1 == Repair::hopeless};
}

// The bytes of the sector that the reads do not all agree on.
struct Dispute {
    std::size_t byte = 0;
    int position = 0;  // in the codeword
    int choices = 0;   // values offered other than the one in place
    std::uint8_t value[8] = {};
};

// Where the reads disagree inside the parity's frame `frame` (a Form 1
// sector with its header zeroed), settles the bytes of each failing
// codeword to the one combination of offered values that makes it hold.
// The header is never disputed: it comes from the address.
void settle_disputes(std::uint8_t* frame, const std::uint8_t* const* reads, int count) {
    for (int round = 0; round < kMostDisputeRounds; ++round) {
        Syndromes syndromes = compute_syndromes(frame);
        bool progress = false;
        for (int plane = 0; plane < layout::kPlanes && !progress; ++plane) {
            for (int k = 0; k < layout::kPCount + layout::kQCount && !progress; ++k) {
                bool is_p = k < layout::kPCount;
                int index = is_p ? k : k - layout::kPCount;
                Syndrome s = is_p ? syndromes.p[plane][index] : syndromes.q[plane][index];
                if (s.holds()) continue;
                int length = is_p ? layout::kPLength : layout::kQLength;
                Dispute disputed[kMostDisputed];
                int n = 0;
                int combinations = 1;
                bool too_many = false;
                for (int position = 0; position < length; ++position) {
                    int word =
                        is_p ? layout::p_word(index, position) : layout::q_word(index, position);
                    std::size_t byte = layout::byte_of(word, plane);
                    if (byte < cd::kUserDataOffset) continue;
                    // A byte whose crossing codeword holds is settled.
                    layout::Place place = layout::place_of(word);
                    if (is_p ? syndromes.q[plane][place.q].holds()
                             : place.p >= 0 && syndromes.p[plane][place.p].holds())
                        continue;
                    Dispute d{byte, position, 0, {}};
                    for (int r = 0; r < count && d.choices < 8; ++r) {
                        std::uint8_t v = reads[r][byte];
                        if (v != frame[byte] &&
                            std::find(d.value, d.value + d.choices, v) == d.value + d.choices)
                            d.value[d.choices++] = v;
                    }
                    if (d.choices == 0) continue;
                    if (n == kMostDisputed) {
                        too_many = true;
                        break;
                    }
                    disputed[n++] = d;
                    combinations *= d.choices + 1;
                    if (combinations > kMostCombinations) too_many = true;
                }
                if (n == 0 || too_many) continue;
                // Each combination counts in mixed radix: digit i is 0 for the
                // value in place, j for the j-th value offered.
                int fitting = -1;
                int fitting_count = 0;
                for (int c = 1; c < combinations; ++c) {
                    Syndrome after = s;
                    int rest = c;
                    for (int i = 0; i < n; ++i) {
                        int digit = rest % (disputed[i].choices + 1);
                        rest /= disputed[i].choices + 1;
                        if (digit == 0) continue;
                        std::uint8_t change = static_cast<std::uint8_t>(
                            frame[disputed[i].byte] ^ disputed[i].value[digit - 1]);
                        after =
                            after ^ codeword::contribution(length, disputed[i].position, change);
                    }
                    if (after.holds()) {
                        fitting = c;
                        ++fitting_count;
                    }
                }
                if (fitting_count != 1) continue;
                int rest = fitting;
                for (int i = 0; i < n; ++i) {
                    int digit = rest % (disputed[i].choices + 1);
                    rest /= disputed[i].choices + 1;
                    if (digit != 0) frame[disputed[i].byte] = disputed[i].value[digit - 1];
                }
                progress = true;
            }
        }
        if (!progress) return;
    }
}

Frame majority(const std::uint8_t* const* reads, int count) {
    Frame vote;
    for (std::size_t i = 0; i < cd::kSectorSize; ++i) {
        std::uint8_t best = reads[0][i];
        int best_votes = 0;
        for (int r = 0; r < count; ++r) {
            int votes = 0;
            for (int other = 0; other < count; ++other) votes += reads[other][i] == reads[r][i];
            if (votes > best_votes) {
                best = reads[r][i];
                best_votes = votes;
            }
        }
        vote[i] = best;
    }
    return vote;
}

}  // namespace

Outcome repair_sector(std::uint8_t* sector, std::int32_t address, TrackMode mode,
                      const std::uint8_t* pointers) {
    Outcome now = as_it_is(sector, address, mode);
    if (now.verdict != Verdict::uncorrectable || now.form == Form::blank) return now;
    Frame work;
    std::memcpy(work.data(), sector, cd::kSectorSize);
    put_address(work.data(), address, mode_byte(mode));
    Outcome outcome{Verdict::uncorrectable, Form::mode1};
    if (mode == TrackMode::mode1) {
        // The header is under the parity: a repair that puts back another
        // address found a sector of another place.
        Repair repair = try_repair_mode1(work.data(), pointers);
        if (repair == Repair::repaired && sync_and_address_hold(work.data(), address, cd::kModeOne))
            outcome.verdict = Verdict::repaired;
        outcome.hopeless = repair == Repair::hopeless;
    } else {
        outcome = repair_mode2(work.data(), pointers);
    }
    if (outcome.verdict == Verdict::repaired) std::memcpy(sector, work.data(), cd::kSectorSize);
    return outcome;
}

namespace {

// The majority of the reads, its sync and header from the address, the
// bytes the reads disagree on settled, then repaired.
Outcome repair_vote(std::uint8_t* vote, const std::uint8_t* const* reads, int count,
                    std::int32_t address, TrackMode mode) {
    put_address(vote, address, mode_byte(mode));
    if (mode == TrackMode::mode1) {
        settle_disputes(vote, reads, count);
    } else if (read_subheader(vote) != Subheader::form2) {
        Frame frame;
        std::memcpy(frame.data(), vote, cd::kSectorSize);
        std::memset(frame.data() + cd::kHeaderOffset, 0, cd::kHeaderSize);
        settle_disputes(frame.data(), reads, count);
        std::memcpy(vote + cd::kUserDataOffset, frame.data() + cd::kUserDataOffset,
                    cd::kSectorSize - cd::kUserDataOffset);
    }
    Outcome outcome = repair_sector(vote, address, mode);
    if (outcome.verdict == Verdict::good) outcome.verdict = Verdict::repaired;
    return outcome;
}

}  // namespace

Outcome merge_sector(const std::uint8_t* const* reads, int count, std::int32_t address,
                     TrackMode mode, std::uint8_t* out, int& source,
                     const std::uint8_t* const* pointers) {
    auto take = [&](const std::uint8_t* bytes, int from, Outcome outcome) {
        std::memcpy(out, bytes, cd::kSectorSize);
        source = from;
        return outcome;
    };
    Outcome first = as_it_is(reads[0], address, mode);
    if (first.verdict == Verdict::good || first.verdict == Verdict::unchecked)
        return take(reads[0], 0, first);
    for (int r = 1; r < count; ++r) {
        Outcome outcome = as_it_is(reads[r], address, mode);
        if (outcome.verdict == Verdict::good)
            return take(reads[r], r, {Verdict::repaired, outcome.form});
    }

    // Hopeless when every repair tried (of a sector that is not blank) was
    // given up at once.
    int tried = 0;
    int hopeless = 0;
    auto tally = [&](const Outcome& outcome) {
        if (outcome.form == Form::blank) return;
        ++tried;
        hopeless += outcome.hopeless ? 1 : 0;
    };
    Frame vote = majority(reads, count);
    Outcome outcome = as_it_is(vote.data(), address, mode);
    if (outcome.verdict == Verdict::good)
        return take(vote.data(), -1, {Verdict::repaired, outcome.form});
    if (outcome.form != Form::blank) {
        outcome = repair_vote(vote.data(), reads, count, address, mode);
        if (outcome.verdict == Verdict::repaired) return take(vote.data(), -1, outcome);
        tally(outcome);
    }

    for (int r = 0; r < count; ++r) {
        Frame copy;
        std::memcpy(copy.data(), reads[r], cd::kSectorSize);
        outcome = repair_sector(copy.data(), address, mode, pointers ? pointers[r] : nullptr);
        if (outcome.verdict == Verdict::repaired) return take(copy.data(), r, outcome);
        tally(outcome);
    }
    first.hopeless = tried > 0 && hopeless == tried;
    return take(reads[0], 0, first);
}

}  // namespace ecc
