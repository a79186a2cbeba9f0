#pragma once

namespace bench {

// Prints, for Mode 1 and Mode 2 Form 1 sectors and for random and burst
// damage of 1 to 128 bytes, how many of `sectors` random sectors a repair
// gives back exactly, wrongly reports as repaired, or gives up on, and how
// long the slowest repair took.
void print_repair_rates(int sectors);

}  // namespace bench
