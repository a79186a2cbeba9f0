// One file per sector, named by a prefix and the sector number.
#pragma once

#include <cstddef>
#include <cstdint>

namespace blockpull {

inline constexpr std::size_t kNameSize = 1024;

// "%s[%04d].dat" in `name`; false when it does not fit.
bool sector_file_name(char (&name)[kNameSize], const char* prefix, std::int32_t sector);

// Creates or truncates the sector's file and writes `count` bytes to it;
// false when the file cannot be named, created or fully written.
bool save_sector(const char* prefix, std::int32_t sector, const std::uint8_t* bytes,
                 std::uint32_t count);

}  // namespace blockpull
