// bench_ecc: the cost of hopeless sectors, the repair rates table, then the
// throughput table.
//   bench_ecc [--sectors=N] [Google Benchmark options]
// --sectors=0 leaves the repair table out.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/ecc/repair_rates.h"

int main(int argc, char** argv) {
    int sectors = 10000;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--sectors=", 10) == 0) {
            sectors = std::atoi(argv[i] + 10);
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (sectors > 0) {
        bench::print_hopeless_costs(sectors);
        bench::print_repair_rates(sectors);
    }

    int rest_count = static_cast<int>(rest.size());
    benchmark::Initialize(&rest_count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
