// Throughput on one core, sectors per second (items_per_second).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/ecc/sectors.h"

namespace {

constexpr int kPool = 64;  // distinct sectors, so no branch learns one by heart

std::vector<bench::Sector> pool(int damaged_bytes) {
    std::mt19937_64 rng(99);
    std::vector<bench::Sector> sectors;
    for (int i = 0; i < kPool; ++i) {
        bench::Sector s = bench::random_sector(rng);
        bench::corrupt_random(s, damaged_bytes, rng);
        sectors.push_back(s);
    }
    return sectors;
}

void edc(benchmark::State& state) {
    auto sectors = pool(0);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ecc::edc(sectors[i++ % kPool].data(), cd::kEdcOffset));
    }
    state.SetItemsProcessed(state.iterations());
}

void check(benchmark::State& state, int damaged_bytes) {
    auto sectors = pool(damaged_bytes);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ecc::check_mode1(sectors[i++ % kPool].data()));
    }
    state.SetItemsProcessed(state.iterations());
}

void regenerate(benchmark::State& state) {
    auto sectors = pool(0);
    std::size_t i = 0;
    for (auto _ : state) {
        ecc::regenerate_mode1(sectors[i++ % kPool].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// Each round repairs a fresh copy of a damaged sector; the copy is part of
// what is measured, as a repair itself starts with one.
void repair_each(benchmark::State& state, const std::vector<bench::Sector>& sectors) {
    std::size_t i = 0;
    bench::Sector work;
    for (auto _ : state) {
        work = sectors[i++ % sectors.size()];
        benchmark::DoNotOptimize(ecc::repair_mode1(work.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void repair(benchmark::State& state, int damaged_bytes) {
    repair_each(state, pool(damaged_bytes));
}

// A sector of random bytes after its header: given up at the first look.
void repair_hopeless(benchmark::State& state) {
    std::mt19937_64 rng(97);
    std::vector<bench::Sector> sectors;
    for (int i = 0; i < kPool; ++i) {
        bench::Sector s = bench::random_sector(rng);
        bench::fill_random(s, rng, cd::kUserDataOffset);
        sectors.push_back(s);
    }
    repair_each(state, sectors);
}

void check_form1(benchmark::State& state) {
    std::mt19937_64 rng(98);
    std::vector<bench::Sector> sectors;
    for (int i = 0; i < kPool; ++i) sectors.push_back(bench::random_form1_sector(rng));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ecc::check_form1(sectors[i++ % kPool].data()));
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(edc)->Name("EDC");
BENCHMARK(check_form1)->Name("check of a good Form 1 sector");
BENCHMARK_CAPTURE(check, good, 0)->Name("check of a good sector");
BENCHMARK_CAPTURE(check, bad, 8)->Name("check of a bad sector (8 bytes)");
BENCHMARK(regenerate)->Name("regeneration");
BENCHMARK_CAPTURE(repair, eight, 8)->Name("repair of 8 corrupted bytes");
BENCHMARK(repair_hopeless)->Name("repair of a hopeless sector (random after the header)");

}  // namespace
