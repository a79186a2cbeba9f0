#include "vdrive/disc.h"

#include <algorithm>
#include <cstring>

#include "cd/bcd.h"
#include "cd/subchannel.h"
#include "common/address.h"
#include "ecc/mode1.h"
#include "vdrive/subchannel.h"

namespace vdrive {

namespace {

std::int64_t sector_offset(const Track& track, std::int32_t lba) {
    return track.first_byte + static_cast<std::int64_t>(lba - track.first) * track.sector_size;
}

void build_mode1_frame(std::int32_t lba, std::uint8_t* sector) {
    std::memcpy(sector, cd::kSyncPattern, cd::kSyncSize);
    cd::put_bcd_msf(lba + cdkit::kLbaOffset, sector + cd::kHeaderOffset);
    sector[cd::kModeOffset] = cd::kModeOne;
    ecc::regenerate_mode1(sector);
}

}  // namespace

const Track& Disc::track_at(std::int32_t lba) const {
    auto after = std::upper_bound(image.tracks.begin(), image.tracks.end(), lba,
                                  [](std::int32_t at, const Track& t) { return at <= t.last; });
    return after == image.tracks.end() ? image.tracks.back() : *after;
}

bool open_disc(const std::string& path, Disc& disc, std::string& why) {
    if (!recognise_image(path, disc.image, why)) return false;
    disc.files.clear();
    for (const std::string& file : disc.image.files) {
        disc.files.push_back(platform::open_file_reader(file));
        if (!disc.files.back()) {
            why = "cannot be opened for reading";
            return false;
        }
    }
    disc.subchannel.reset();
    if (!disc.image.subchannel_path.empty())
        disc.subchannel = platform::open_file_reader(disc.image.subchannel_path);
    return true;
}

bool read_raw_sector(const Disc& disc, std::int32_t lba, std::uint8_t* sector) {
    const Track& track = disc.track_at(lba);
    const platform::FileReader& file = *disc.files[track.file];
    if (track.sector_size == kRawSectorSize)
        return file.read_at(sector_offset(track, lba), sector, cd::kSectorSize);
    if (!file.read_at(sector_offset(track, lba), sector + cd::kUserDataOffset, cd::kUserDataSize))
        return false;
    build_mode1_frame(lba, sector);
    return true;
}

bool read_user_data(const Disc& disc, std::int32_t lba, std::uint8_t* user_data) {
    const Track& track = disc.track_at(lba);
    std::int64_t offset = sector_offset(track, lba);
    if (track.sector_size == kRawSectorSize) offset += cd::kUserDataOffset;
    return disc.files[track.file]->read_at(offset, user_data, cd::kUserDataSize);
}

bool read_subchannel_block(const Disc& disc, std::int32_t lba, std::uint8_t* block) {
    if (disc.subchannel && lba < disc.image.subchannel_blocks)
        return disc.subchannel->read_at(static_cast<std::int64_t>(lba) * cd::kSubchannelBlockSize,
                                        block, cd::kSubchannelBlockSize);
    make_block(disc.track_at(lba), lba, block);
    return true;
}

}  // namespace vdrive
