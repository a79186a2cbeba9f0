#include "tools/eccprobe/sector_dump.h"

#include <algorithm>
#include <cstddef>

#include "cd/sector.h"
#include "common/console.h"
#include "ecc/mode1.h"

namespace eccprobe {
namespace {

struct Field {
    const char* title;
    std::size_t offset;
    std::size_t length;
};

constexpr Field kFields[] = {
    {"\nSYNC:\n", 0, cd::kSyncSize},
    {"\nHEADER:\n", cd::kHeaderOffset, cd::kUserDataOffset - cd::kHeaderOffset},
    {"\nUSER DATA:\n", cd::kUserDataOffset, cd::kUserDataSize},
    {"\nEDC:\n", cd::kEdcOffset, cd::kIntermediateOffset - cd::kEdcOffset},
    {"\nINTERMEDIATE:\n", cd::kIntermediateOffset, cd::kIntermediateSize},
    {"\nP Party:\n", cd::kPParityOffset, cd::kQParityOffset - cd::kPParityOffset},
    {"\nQ Party:\n", cd::kQParityOffset, cd::kSectorSize - cd::kQParityOffset},
};

constexpr std::size_t kBytesPerLine = 26;

}  // namespace

void print_sector_dump(std::FILE* out, const std::uint8_t* sector) {
    for (const Field& field : kFields) {
        std::fputs(field.title, out);
        for (std::size_t start = 0; start < field.length; start += kBytesPerLine) {
            std::size_t count = std::min(kBytesPerLine, field.length - start);
            cdkit::print_hex_bytes(out, sector + field.offset + start, count);
            if (count == kBytesPerLine) std::fputs("\n", out);
        }
        std::fputs("\n", out);
    }
}

}  // namespace eccprobe
