#pragma once

namespace bench {

// Prints, for random and for burst damage of 1 to 128 bytes, how many of
// `sectors` random sectors a repair gives back exactly, wrongly reports as
// repaired, or gives up on, and how long the slowest repair took.
void print_repair_rates(int sectors);

}  // namespace bench
