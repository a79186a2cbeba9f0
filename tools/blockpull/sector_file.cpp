#include "tools/blockpull/sector_file.h"

#include <cstdio>

namespace blockpull {

bool sector_file_name(char (&name)[kNameSize], const char* prefix, std::int32_t sector) {
    int length = std::snprintf(name, sizeof name, "%s[%04d].dat", prefix, sector);
    return length >= 0 && static_cast<std::size_t>(length) < sizeof name;
}

bool save_sector(const char* prefix, std::int32_t sector, const std::uint8_t* bytes,
                 std::uint32_t count) {
    char name[kNameSize];
    if (!sector_file_name(name, prefix, sector)) return false;
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) return false;
    bool written = std::fwrite(bytes, 1, count, file) == count;
    bool closed = std::fclose(file) == 0;
    return written && closed;
}

}  // namespace blockpull
