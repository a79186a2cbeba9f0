#include "tools/eccprobe/sector_dump.h"

#include <algorithm>
#include <cstddef>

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
    {"\nSYNC:\n", 0, ecc::kSyncSize},
    {"\nHEADER:\n", ecc::kHeaderOffset, ecc::kUserDataOffset - ecc::kHeaderOffset},
    {"\nUSER DATA:\n", ecc::kUserDataOffset, ecc::kUserDataSize},
    {"\nEDC:\n", ecc::kEdcOffset, ecc::kIntermediateOffset - ecc::kEdcOffset},
    {"\nINTERMEDIATE:\n", ecc::kIntermediateOffset, ecc::kIntermediateSize},
    {"\nP Party:\n", ecc::kPParityOffset, ecc::kQParityOffset - ecc::kPParityOffset},
    {"\nQ Party:\n", ecc::kQParityOffset, ecc::kSectorSize - ecc::kQParityOffset},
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
