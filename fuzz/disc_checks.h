// What the image format targets check of whatever opens: a consistent
// layout (tracks in order, each later session beyond the lead-out and
// lead-in before it, extents in order covering every sector, each naming a
// file of the image inside the image's folder, CD-Text in whole packs), and
// sectors that read without a read outside the image's files.
#pragma once

#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/file_system.h"
#include "vdrive/disc.h"
#include "vdrive/image.h"

namespace fuzz_checks {

inline void check_layout(const vdrive::Image& image, const platform::FileSystem& files,
                         const std::string& folder) {
    FUZZ_CHECK(!image.tracks.empty());
    FUZZ_CHECK(image.tracks.size() <= vdrive::kMostTracks);
    std::int32_t expected = 0;
    int session = 1;
    for (const vdrive::Track& track : image.tracks) {
        // A later session starts beyond the lead-out and lead-in before it.
        if (track.session != session) {
            FUZZ_CHECK(track.session == session + 1 && track.start > expected);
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
    FUZZ_CHECK(image.cd_text.size() % 18 == 0);
    for (const std::string& file : image.files) {
        // Nothing outside the sheet's folder.
        FUZZ_CHECK(files.canonical(file).starts_with(folder));
    }
}

inline void read_some(const vdrive::Disc& disc) {
    std::uint8_t sector[2352 + 64];
    std::uint8_t block[96];
    auto read_at = [&](std::int32_t lba) {
        if (lba < 0 || lba >= disc.image.sectors) return;
        vdrive::SectorType type{};
        (void)vdrive::read_sector(disc, lba, sector, type);
        (void)vdrive::read_raw_sector(disc, lba, sector);
        (void)vdrive::read_subchannel_block(disc, lba, block);
        // Between two sessions no track holds the sector: the next one is given.
        FUZZ_CHECK(lba <= disc.track_at(lba).last);
    };
    for (const vdrive::Extent& extent : disc.image.extents) {
        read_at(extent.first);
        read_at(extent.first + extent.count - 1);
    }
    for (const vdrive::Track& track : disc.image.tracks) {
        read_at(track.first);
        read_at(track.last);
    }
}

// The image at `path` among `files`, in `folder`: recognised and checked,
// opened and read, or refused with a reason.
inline void open_and_check(const platform::FileSystem& files, const std::string& path,
                           const std::string& folder) {
    vdrive::Image image;
    std::string why;
    if (vdrive::recognise_image(files, path, image, why)) {
        check_layout(image, files, folder);
        vdrive::Disc disc;
        if (vdrive::open_disc(files, path, disc, why)) read_some(disc);
    } else {
        FUZZ_CHECK(!why.empty());
    }
}

}  // namespace fuzz_checks
