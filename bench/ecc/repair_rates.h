#pragma once

namespace bench {

// Prints, for Mode 1 and Mode 2 Form 1 sectors and for random and burst
// damage of 1 to 128 bytes, how many of `sectors` random sectors a repair
// gives back exactly, wrongly reports as repaired, or gives up on, and how
// long the slowest repair took.
void print_repair_rates(int sectors);

// Prints the median and 99th percentile of the time a repair takes to give
// up on a hopeless sector (random bytes after a valid header), Mode 1 and
// Form 1, against the goal of 0.2 ms each.
void print_hopeless_costs(int sectors);

}  // namespace bench
