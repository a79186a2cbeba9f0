// The field-by-field hexadecimal dump of a Mode 1 sector.
#pragma once

#include <cstdint>
#include <cstdio>

namespace eccprobe {

// Each field: its title, then its bytes as "%02X " with a line break after
// every 26th byte and one more after the last.
void print_sector_dump(std::FILE* out, const std::uint8_t* sector);

}  // namespace eccprobe
