// eccprobe: has the ECC library check the raw Mode 1 sector in
// "sector_src.dat", lets it repair the sector when the check allows one,
// dumps the sector field by field when it ends up good, and writes it as it
// then stands to "sector_dst.dat". Only the number of arguments counts: it
// chooses the repair.
#include "tools/eccprobe/eccprobe.h"

#include <cstdint>
#include <cstdio>

#include "cd/sector.h"
#include "common/console.h"
#include "ecc/mode1.h"
#include "tools/eccprobe/ecc_library.h"
#include "tools/eccprobe/sector_dump.h"

namespace eccprobe {
namespace {

constexpr char kSourceFile[] = "sector_src.dat";
constexpr char kDestinationFile[] = "sector_dst.dat";
constexpr char kBand[] = " ^^^^^^^^^^^^^^^^^^^^^^^ ";

constexpr std::int32_t kGood = 1;
constexpr std::int32_t kRepairMayHelp = 0;
constexpr std::int32_t kCheckOnly = 0;
constexpr std::int32_t kCheckAndRepair = 1;

enum class Repair { checker, regeneration, none };

// By the argument count that includes the program name.
Repair repair_for(int argc) {
    if (argc < 4) return Repair::checker;
    if (argc == 4) return Repair::regeneration;
    return Repair::none;
}

std::int32_t try_repair(const EccLibrary& library, Repair repair, std::uint8_t* sector) {
    switch (repair) {
        case Repair::checker:
            return library.check(sector, kCheckAndRepair);
        case Repair::regeneration:
            return library.regenerate(sector);
        case Repair::none:
            break;
    }
    return kRepairMayHelp;
}

void print_verdict(const char* words, const char* end) {
    std::printf("%s%s%s%s", kBand, words, kBand, end);
}

// Writes the sector and closes the file; false when either fails.
bool write_sector(std::FILE* destination, const std::uint8_t* sector) {
    bool written = std::fwrite(sector, 1, cd::kSectorSize, destination) == cd::kSectorSize;
    // The buffer is written out before the close, whose own result does not
    // tell a failed write out in every C runtime (wine's msvcrt).
    bool flushed = std::fflush(destination) == 0;
    bool closed = std::fclose(destination) == 0;
    return written && flushed && closed;
}

}  // namespace

int eccprobe_main(platform::Platform& platform, int argc, char** /*argv*/) {
    EccLibrary library;
    if (!load_ecc_library(platform, library)) {
        cdkit::err_line(stdout, cdkit::Bell::no, ":LoadLibrary(\"%s\") are fault!",
                        kEccLibraryName);
        return -1;
    }
    std::FILE* source = std::fopen(kSourceFile, "rb");
    if (source == nullptr) {
        cdkit::err_line(stderr, cdkit::Bell::yes, ": open scr file");
        return -1;
    }
    // A short file leaves the rest of the sector zero; one that cannot be
    // read (a folder of that name) is an error, before any output is made.
    std::uint8_t sector[cd::kSectorSize] = {};
    (void)std::fread(sector, 1, cd::kSectorSize, source);
    bool read_failed = std::ferror(source) != 0;
    std::fclose(source);
    if (read_failed) {
        cdkit::err_line(stderr, cdkit::Bell::yes, ": read scr file");
        return -1;
    }
    std::FILE* destination = std::fopen(kDestinationFile, "wb");
    if (destination == nullptr) {
        cdkit::err_line(stderr, cdkit::Bell::yes, ": open dst file");
        return -1;
    }

    std::int32_t result = library.check(sector, kCheckOnly);
    print_verdict(result == kGood ? "SECTOR OK" : "SECTOR ERROR", "\n");
    if (result == kRepairMayHelp) result = try_repair(library, repair_for(argc), sector);
    if (result == kGood) {
        print_sector_dump(stdout, sector);
        print_verdict("SECTOR WAS RECORVERED", "\n");
    } else {
        print_verdict("SECTOR DAMAGED AND NOT RECORVER!", "\a\n");
    }
    return write_sector(destination, sector) ? 0 : -1;
}

}  // namespace eccprobe
