// blockpull: reads a range of sectors from a drive's device, taken as a row
// of 2352-byte records, and saves each sector read in a file of its own,
// named by the prefix and the sector number.
#include "tools/blockpull/blockpull.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "cd/sector.h"
#include "common/console.h"
#include "common/files.h"
#include "common/numbers.h"
#include "tools/blockpull/sector_file.h"

namespace blockpull {
namespace {

constexpr int kDone = 0;
constexpr int kFailure = -1;

constexpr std::uint32_t kSectorSize = cd::kSectorSize;
constexpr std::int32_t kDefaultLastSector = 1638;
constexpr char kDefaultPrefix[] = "sector";

struct Range {
    const char* prefix;
    std::int32_t from;
    std::int32_t to;
};

int print_usage() {
    std::fputs(
        "USAGE: blockpull.exe PhysCD [filename] [from] [to]\n"
        "\tPhysCD   - physical name of CD (\"\\\\.\\G:\")\n"
        "\tfilename - file name to store follow sector\n"
        "\tfrom     - start sector\n"
        "\tto       - end sector\n",
        stdout);
    return kDone;
}

// A `to` below FROM still reads FROM; without one the range ends at the
// default, wherever FROM is.
Range read_range(int argc, char** argv) {
    Range range{kDefaultPrefix, 0, kDefaultLastSector};
    if (argc > 2) range.prefix = argv[2];
    if (argc > 3) range.from = cdkit::read_decimal_clamping(argv[3]);
    if (argc > 4) range.to = std::max(cdkit::read_decimal_clamping(argv[4]), range.from);
    return range;
}

// Every read continues where the last one left the device, as a failed read
// moves nothing. True when every sector was read and saved; false at once,
// with one line, when a sector's file would be the input itself.
bool pull_sectors(platform::Platform& platform, platform::Handle device, const char* input,
                  const Range& range, std::uint8_t* buffer) {
    bool all_saved = true;
    for (std::int64_t n = range.from; n <= range.to; ++n) {
        auto sector = static_cast<std::int32_t>(n);
        // The device may be a file that one of our own outputs names.
        char name[kNameSize];
        if (sector_file_name(name, range.prefix, sector) && cdkit::same_file(input, name)) {
            cdkit::err_line(stdout, cdkit::Bell::no, ": %s is the input file", name);
            return false;
        }
        std::uint32_t got = 0;
        if (!platform.read(device, buffer, kSectorSize, &got) || got == 0) {
            std::printf("sector %04d read error\n", sector);
            all_saved = false;
        } else if (!save_sector(range.prefix, sector, buffer, got)) {
            std::printf("sector %04d write error\n", sector);
            all_saved = false;
        } else {
            std::printf("sector [%04d.%04d] read\r", sector, range.to);
        }
    }
    return all_saved;
}

}  // namespace

int blockpull_main(platform::Platform& platform, int argc, char** argv) {
    if (argc < 2) return print_usage();
    std::fputs("cooked sector reader for NT\n", stderr);

    auto* buffer = static_cast<std::uint8_t*>(std::malloc(kSectorSize));
    if (buffer == nullptr) {
        cdkit::err_line(stdout, cdkit::Bell::no, ": low memory");
        return kFailure;
    }
    const char* phys_cd = argv[1];
    platform::Handle device =
        platform.open(phys_cd, platform::kGenericRead, platform::kShareRead, platform::kNoFlags);
    if (device == platform::kInvalidHandle) {
        cdkit::err_line(stdout, cdkit::Bell::no, ": error CreateFile(%s,....)", phys_cd);
        std::free(buffer);
        return kFailure;
    }

    Range range = read_range(argc, argv);
    std::printf("read sector from %04d to %04d in %s file\n", range.from, range.to, range.prefix);

    int status = kFailure;
    // A refused position would read some other sector under FROM's number.
    if (!platform.seek(device, std::int64_t{range.from} * kSectorSize)) {
        cdkit::err_line(stdout, cdkit::Bell::no, ": seek error");
    } else if (pull_sectors(platform, device, phys_cd, range, buffer)) {
        status = kDone;
    }
    platform.close(device);
    std::free(buffer);
    return status;
}

}  // namespace blockpull
