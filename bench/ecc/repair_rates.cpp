#include "bench/ecc/repair_rates.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "bench/ecc/sectors.h"

namespace bench {
namespace {

enum class Damage { random, burst };
enum class Form { mode1, form1 };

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
double timed_repair(Form form, Sector& sector, bool& ok) {
    std::clock_t start = std::clock();
    ok = form == Form::mode1 ? ecc::repair_mode1(sector.data()) : ecc::repair_form1(sector.data());
    return 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

Tally measure(Form form, Damage damage, int bytes, int sectors, std::mt19937_64& rng) {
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
        Sector repaired = damaged;
        bool ok = false;
        double took_ms = timed_repair(form, repaired, ok);
        // A repair is deterministic: one that would be the slowest yet is
        // timed again, and the least time kept, so that a pause of a shared
        // machine is not counted as the repair's. (Timing every slow repair
        // again would triple the time of the rows no repair can win.)
        if (took_ms > kRetimeAboveMs && took_ms > t.slowest_ms) {
            for (int again = 0; again < 2; ++again) {
                Sector copy = damaged;
                bool same = false;
                took_ms = std::min(took_ms, timed_repair(form, copy, same));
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

void print_repair_rates(int sectors) {
    constexpr int kBytes[] = {1, 2, 4, 8, 16, 32, 64, 128};
    std::mt19937_64 rng(20240611);
    std::printf("Repair of %d random sectors per row\n\n", sectors);
    std::printf(
        "| sector | damage | bytes | exact | false repair | given up | mean CPU ms | slowest CPU "
        "ms |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|\n");
    for (Form form : {Form::mode1, Form::form1}) {
        for (Damage damage : {Damage::random, Damage::burst}) {
            for (int bytes : kBytes) {
                Tally t = measure(form, damage, bytes, sectors, rng);
                std::printf("| %s | %s | %d | %.2f%% | %.2f%% | %.2f%% | %.4f | %.3f |\n",
                            form == Form::mode1 ? "Mode 1" : "Form 1",
                            damage == Damage::random ? "random" : "burst", bytes,
                            percent(t.exact, sectors), percent(t.false_repairs, sectors),
                            percent(t.given_up, sectors), t.total_ms / sectors, t.slowest_ms);
                if (t.left_changed > 0) {
                    std::printf("| ! | | %d given up with the buffer changed | | | | | |\n",
                                t.left_changed);
                }
            }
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
