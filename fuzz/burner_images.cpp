// The Nero, Alcohol and DiscJuggler readers over any layout: the input's
// first byte says which (0 .nrg, 1 .mds, 2 .cdi), the next three how many
// bytes of stored sectors stand before the layout (most significant first),
// the rest is the part each keeps its layout in: the chunks and footer of a
// .nrg and the descriptor of a .cdi, put after those bytes; the .mds whole,
// beside a .mdf of them. Whatever opens must have a consistent layout (tracks in
// order, each session after the lead-out and lead-in before it, extents in
// order covering every sector, each naming a file of the image) and every
// sector and subchannel block it serves must read without a read outside
// its files.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/memory_files.h"
#include "vdrive/disc.h"
#include "vdrive/image.h"

namespace {

constexpr char kFolder[] = "/scratch/";

// Up to 500 raw sectors' bytes of any layout's sectors.
const std::string& stored_sectors() {
    static const std::string sectors = [] {
        std::string bytes(500 * 2352, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 7 + i / 2352) & 0xFF);
        return bytes;
    }();
    return sectors;
}

platform::MemoryFiles& scratch() {
    static platform::MemoryFiles files;
    return files;
}

void check_layout(const vdrive::Image& image) {
    FUZZ_CHECK(!image.tracks.empty());
    FUZZ_CHECK(image.tracks.size() <= vdrive::kMostTracks);
    std::int32_t expected = 0;
    int session = 1;
    for (const vdrive::Track& track : image.tracks) {
        if (track.session != session) {
            FUZZ_CHECK(track.session == session + 1 &&
                       track.start == expected + vdrive::between_sessions(session));
            expected = track.start;
            session = track.session;
        }
        FUZZ_CHECK(track.start == expected);
        FUZZ_CHECK(track.start <= track.first && track.first <= track.last);
        for (std::int32_t index : track.indexes)
            FUZZ_CHECK(index > track.first && index <= track.last);
        expected = track.last + 1;
    }
    FUZZ_CHECK(image.sectors == expected);
    FUZZ_CHECK(image.sectors > 0 && image.sectors <= vdrive::kMostSectors);
    std::int32_t covered = 0;
    for (const vdrive::Extent& extent : image.extents) {
        FUZZ_CHECK(extent.first == covered && extent.count > 0);
        if (extent.storage != vdrive::Storage::generated &&
            extent.storage != vdrive::Storage::unreadable) {
            FUZZ_CHECK(extent.file < image.files.size());
            FUZZ_CHECK(extent.offset >= 0 && extent.stride > 0);
        }
        covered += extent.count;
    }
    FUZZ_CHECK(covered == image.sectors);
    for (const std::string& file : image.files)
        FUZZ_CHECK(scratch().canonical(file).starts_with(kFolder));
}

void read_some(const vdrive::Disc& disc) {
    std::uint8_t sector[2352 + 64];
    std::uint8_t block[96];
    auto read_at = [&](std::int32_t lba) {
        if (lba < 0 || lba >= disc.image.sectors) return;
        vdrive::SectorType type{};
        (void)vdrive::read_sector(disc, lba, sector, type);
        (void)vdrive::read_subchannel_block(disc, lba, block);
    };
    for (const vdrive::Extent& extent : disc.image.extents) {
        if (extent.storage == vdrive::Storage::unreadable) continue;
        read_at(extent.first);
        read_at(extent.first + extent.count - 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || size > 64 * 1024) return 0;
    static const char* const kNames[] = {"disc.nrg", "disc.mds", "disc.cdi"};
    int which = data[0] % 3;
    std::size_t stored = std::min<std::size_t>(
        static_cast<std::size_t>(data[1]) << 16 | static_cast<std::size_t>(data[2]) << 8 | data[3],
        stored_sectors().size());
    std::string sectors = stored_sectors().substr(0, stored);
    std::string body(reinterpret_cast<const char*>(data) + 4, size - 4);
    std::string path = std::string(kFolder) + kNames[which];
    platform::MemoryFiles& files = scratch();
    if (which == 1) {
        files.put(std::string(kFolder) + "disc.mdf", sectors);
        files.put(path, body);
    } else {
        files.put(path, sectors + body);
    }

    vdrive::Image image;
    std::string why;
    if (vdrive::recognise_image(files, path, image, why)) {
        check_layout(image);
        vdrive::Disc disc;
        if (vdrive::open_disc(files, path, disc, why)) read_some(disc);
    } else {
        FUZZ_CHECK(!why.empty());
    }
    files.remove(path);
    return 0;
}
