// A CHD's header, hunk map, metadata and hunks, from any bytes: the input is
// put as "image.chd" in a folder in memory beside a small parent CHD (so a
// child's parent references are followed too). Whatever the format opens
// must have a layout inside the CHD's logical bytes, and every hunk must
// read, or fail to, without a read outside the file or past a buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/memory_files.h"
#include "vdrive/chd/chd.h"
#include "vdrive/disc.h"

namespace {

constexpr char kPath[] = "/scratch/image.chd";

// A parent whose SHA1 a child seed names: an uncompressed CHD of two hunks
// of a pattern, with one track of Mode 1 frames.
std::string parent_chd() {
    constexpr std::uint32_t kHunk = 8 * vdrive::chd::kFrameBytes;
    std::string metadata =
        "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:16 PREGAP:0 PGTYPE:MODE1 "
        "PGSUB:NONE POSTGAP:0";
    metadata += '\0';
    std::string file(124, '\0');
    auto put = [&file](std::size_t at, std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + static_cast<std::size_t>(i)] =
                static_cast<char>(value >> (8 * (bytes - 1 - i)));
    };
    file.replace(0, 8, "MComprHD");
    put(8, 124, 4);
    put(12, 5, 4);
    put(32, 2 * kHunk, 8);  // logical bytes
    put(40, 124, 8);        // map: two entries of 4 bytes
    put(48, 124 + 8, 8);    // metadata after it
    put(56, kHunk, 4);
    put(60, vdrive::chd::kFrameBytes, 4);
    for (std::size_t i = 84; i < 104; ++i) file[i] = '\x5A';  // its SHA1
    std::uint64_t data = 124 + 8 + 16 + metadata.size();
    std::uint64_t first = (data + kHunk - 1) / kHunk;
    std::string map(8, '\0');
    file += map;
    put(124, first, 4);
    put(128, first + 1, 4);
    std::string entry(16, '\0');
    entry.replace(0, 4, "CHT2");
    file += entry + metadata;
    put(124 + 8 + 5, metadata.size(), 3);
    file.resize(first * kHunk, '\0');
    for (std::uint64_t i = 0; i < 2 * kHunk; ++i) file += static_cast<char>(i * 7);
    return file;
}

platform::MemoryFiles& scratch() {
    static platform::MemoryFiles files = [] {
        platform::MemoryFiles d;
        d.put("/scratch/parent.chd", parent_chd());
        return d;
    }();
    return files;
}

void read_everything(const vdrive::Disc& disc) {
    std::uint8_t sector[2352];
    std::uint8_t block[96];
    for (std::int32_t lba = 0; lba < disc.image.sectors; ++lba) {
        (void)vdrive::read_raw_sector(disc, lba, sector);
        (void)vdrive::read_subchannel_block(disc, lba, block);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    platform::MemoryFiles& files = scratch();
    files.put(kPath, std::string(reinterpret_cast<const char*>(data), size));
    vdrive::Disc disc;
    std::string why;
    if (vdrive::open_disc(files, kPath, disc, why)) {
        FUZZ_CHECK(disc.files.size() == 1);
        std::int64_t logical = disc.files[0]->size();
        for (const vdrive::Extent& extent : disc.image.extents) {
            if (extent.storage == vdrive::Storage::generated) continue;
            FUZZ_CHECK(extent.offset >= 0 &&
                       extent.offset + std::int64_t{extent.count} * extent.stride <= logical);
        }
        // A CD of at most a few hundred frames: every one is read.
        if (disc.image.sectors <= 2000) read_everything(disc);
    } else {
        FUZZ_CHECK(!why.empty());
    }
    files.remove(kPath);
    return 0;
}
