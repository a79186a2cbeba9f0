#include "bench/ecc/repair_rates.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "bench/ecc/sectors.h"
#include "ecc/c2.h"

namespace bench {
namespace {

enum class Damage { random, burst };
enum class Form { mode1, form1 };
// What the repair is told of where the damage is: nothing; C2 pointers on
// exactly the damaged bytes; or pointers a drive got partly wrong, with
// good bytes flagged and some damaged bytes left out.
enum class Pointers { none, exact, partly_wrong };
using C2 = std::array<std::uint8_t, ecc::kC2Size>;

// Good bytes flagged, and one damaged byte in this many left unflagged, by
// partly wrong pointers.
constexpr int kWronglyFlagged = 32;
constexpr int kUnflaggedOneIn = 16;

struct Tally {
    int exact = 0;
    int false_repairs = 0;
    int given_up = 0;
    int left_changed = 0;  // given up, yet the buffer differs from its input
    double slowest_ms = 0;
    double total_ms = 0;
};

constexpr double kRetimeAboveMs = 1.0;

// Processor time of one repair, in milliseconds; `ok` gets its result.
double timed_repair(Form form, Sector& sector, const std::uint8_t* pointers, bool& ok) {
    std::clock_t start = std::clock();
    ecc::Repair repair = form == Form::mode1 ? ecc::try_repair_mode1(sector.data(), pointers)
                                             : ecc::try_repair_form1(sector.data(), pointers);
    ok = repair == ecc::Repair::repaired;
    return 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

C2 pointers_for(const Sector& original, const Sector& damaged, Pointers kind, std::size_t first,
                std::mt19937_64& rng) {
    C2 c2{};
    int damaged_seen = 0;
    for (std::size_t i = 0; i < cd::kSectorSize; ++i) {
        if (original[i] == damaged[i]) continue;
        bool left_out = kind == Pointers::partly_wrong && damaged_seen++ % kUnflaggedOneIn == 0;
        if (!left_out) ecc::c2_flag(c2.data(), i);
    }
    if (kind == Pointers::partly_wrong) {
        for (int flagged = 0; flagged < kWronglyFlagged;) {
            std::size_t i = first + rng() % (cd::kSectorSize - first);
            if (original[i] != damaged[i] || ecc::c2_flags(c2.data(), i)) continue;
            ecc::c2_flag(c2.data(), i);
            ++flagged;
        }
    }
    return c2;
}

Tally measure(Form form, Damage damage, int bytes, int sectors, std::mt19937_64& rng,
              Pointers pointers = Pointers::none) {
    Tally t;
    std::size_t first = form == Form::mode1 ? kFirstCovered : kFirstCoveredForm1;
    for (int i = 0; i < sectors; ++i) {
        Sector original = form == Form::mode1 ? random_sector(rng) : random_form1_sector(rng);
        Sector damaged = original;
        if (damage == Damage::random) {
            corrupt_random(damaged, bytes, rng, first);
        } else {
            corrupt_burst(damaged, bytes, rng, first);
        }
        C2 c2 = pointers_for(original, damaged, pointers, first, rng);
        const std::uint8_t* given = pointers == Pointers::none ? nullptr : c2.data();
        Sector repaired = damaged;
        bool ok = false;
        double took_ms = timed_repair(form, repaired, given, ok);
        // A repair is deterministic: one that would be the slowest yet is
        // timed again, and the least time kept, so that a pause of a shared
        // machine is not counted as the repair's. (Timing every slow repair
        // again would triple the time of the rows no repair can win.)
        if (took_ms > kRetimeAboveMs && took_ms > t.slowest_ms) {
            for (int again = 0; again < 2; ++again) {
                Sector copy = damaged;
                bool same = false;
                took_ms = std::min(took_ms, timed_repair(form, copy, given, same));
            }
        }
        t.slowest_ms = std::max(t.slowest_ms, took_ms);
        t.total_ms += took_ms;
        if (!ok) {
            ++t.given_up;
            if (repaired != damaged) ++t.left_changed;
        } else if (repaired == original) {
            ++t.exact;
        } else {
            ++t.false_repairs;
        }
    }
    return t;
}

double percent(int part, int whole) {
    return 100.0 * part / whole;
}

}  // namespace

void print_row(Form form, Damage damage, int bytes, Pointers pointers, int sectors,
               const Tally& t) {
    const char* given = pointers == Pointers::none    ? "none"
                        : pointers == Pointers::exact ? "exact"
                                                      : "partly wrong";
    std::printf("| %s | %s | %d | %s | %.2f%% | %.2f%% | %.2f%% | %.4f | %.3f |\n",
                form == Form::mode1 ? "Mode 1" : "Form 1",
                damage == Damage::random ? "random" : "burst", bytes, given,
                percent(t.exact, sectors), percent(t.false_repairs, sectors),
                percent(t.given_up, sectors), t.total_ms / sectors, t.slowest_ms);
    if (t.left_changed > 0)
        std::printf("| ! | | %d given up with the buffer changed | | | | | | |\n", t.left_changed);
}

void print_repair_rates(int sectors) {
    constexpr int kBytes[] = {1, 2, 4, 8, 16, 32, 64, 128};
    // Damage that only C2 pointers make correctable, and damage the decoders
    // correct without them, told partly wrong pointers.
    struct WithPointers {
        Damage damage;
        int bytes;
        Pointers pointers;
    };
    constexpr WithPointers kWithPointers[] = {
        {Damage::random, 64, Pointers::exact},        {Damage::random, 128, Pointers::exact},
        {Damage::burst, 128, Pointers::exact},        {Damage::burst, 256, Pointers::exact},
        {Damage::random, 64, Pointers::partly_wrong}, {Damage::burst, 128, Pointers::partly_wrong},
        {Damage::burst, 256, Pointers::partly_wrong},
    };
    std::mt19937_64 rng(20240611);
    // Its own sequence, so that the rows without pointers repair the same
    // sectors as they always have.
    std::mt19937_64 rng_with_pointers(20261213);
    std::printf("Repair of %d random sectors per row\n\n", sectors);
    std::printf(
        "| sector | damage | bytes | C2 pointers | exact | false repair | given up | mean CPU ms "
        "| slowest CPU ms |\n");
    std::printf("|---|---|---:|---|---:|---:|---:|---:|---:|\n");
    for (Form form : {Form::mode1, Form::form1}) {
        for (Damage damage : {Damage::random, Damage::burst}) {
            for (int bytes : kBytes) {
                Tally t = measure(form, damage, bytes, sectors, rng);
                print_row(form, damage, bytes, Pointers::none, sectors, t);
            }
        }
        for (const WithPointers& row : kWithPointers) {
            Tally t =
                measure(form, row.damage, row.bytes, sectors, rng_with_pointers, row.pointers);
            print_row(form, row.damage, row.bytes, row.pointers, sectors, t);
        }
    }
    std::printf("\n");
    std::fflush(stdout);
}

void print_hopeless_costs(int sectors) {
    constexpr double kGoalMs = 0.2;
    std::mt19937_64 rng(20261213);
    std::printf("Repair of %d hopeless sectors (random bytes after a valid header)\n\n", sectors);
    std::printf("| sector | given up | median ms | 99th percentile ms | goal | met |\n");
    std::printf("|---|---:|---:|---:|---|---|\n");
    for (Form form : {Form::mode1, Form::form1}) {
        std::vector<double> took;
        int given_up = 0;
        for (int i = 0; i < sectors; ++i) {
            Sector s = form == Form::mode1 ? random_sector(rng) : random_form1_sector(rng);
            // After the header, or after the subheader of a Form 1 sector.
            fill_random(s, rng, form == Form::mode1 ? cd::kUserDataOffset : 24);
            auto start = std::chrono::steady_clock::now();
            bool ok =
                form == Form::mode1 ? ecc::repair_mode1(s.data()) : ecc::repair_form1(s.data());
            took.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
            given_up += ok ? 0 : 1;
        }
        std::sort(took.begin(), took.end());
        double median = took[took.size() / 2];
        double p99 = took[std::min(took.size() - 1, took.size() * 99 / 100)];
        std::printf("| %s | %.2f%% | %.4f | %.4f | ≤ %.1f ms | %s |\n",
                    form == Form::mode1 ? "Mode 1" : "Form 1", percent(given_up, sectors), median,
                    p99, kGoalMs, median <= kGoalMs && p99 <= kGoalMs ? "yes" : "NO");
    }
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace bench
