#include "vdrive/disc.h"

#include <cstring>

#include "common/address.h"
#include "ecc/mode1.h"
#include "vdrive/subchannel.h"

namespace vdrive {

namespace {

constexpr std::uint8_t kModeOne = 0x01;

bool read_at(std::ifstream& in, std::int64_t offset, std::uint8_t* out, std::size_t length) {
    in.clear();
    in.seekg(offset);
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(length));
    return in.gcount() == static_cast<std::streamsize>(length);
}

std::int64_t sector_offset(const Image& image, std::int32_t lba) {
    return image.first_byte + static_cast<std::int64_t>(lba) * image.sector_size;
}

void build_mode1_frame(std::int32_t lba, std::uint8_t* sector) {
    std::memcpy(sector, ecc::kSyncPattern, ecc::kSyncSize);
    put_bcd_msf(lba + cdkit::kLbaOffset, sector + ecc::kHeaderOffset);
    sector[ecc::kHeaderOffset + 3] = kModeOne;
    ecc::regenerate_mode1(sector);
}

}  // namespace

bool open_disc(const std::string& path, Disc& disc, std::string& why) {
    if (!recognise_image(path, disc.image, why)) return false;
    disc.data.open(disc.image.data_path, std::ios::binary);
    if (!disc.data) {
        why = "cannot be opened for reading";
        return false;
    }
    if (!disc.image.subchannel_path.empty())
        disc.subchannel.open(disc.image.subchannel_path, std::ios::binary);
    return true;
}

bool read_raw_sector(Disc& disc, std::int32_t lba, std::uint8_t* sector) {
    const Image& image = disc.image;
    if (image.sector_size == kRawSectorSize)
        return read_at(disc.data, sector_offset(image, lba), sector, kRawSectorSize);
    if (!read_at(disc.data, sector_offset(image, lba), sector + ecc::kUserDataOffset,
                 kCookedSectorSize))
        return false;
    build_mode1_frame(lba, sector);
    return true;
}

bool read_user_data(Disc& disc, std::int32_t lba, std::uint8_t* user_data) {
    const Image& image = disc.image;
    std::int64_t offset = sector_offset(image, lba);
    if (image.sector_size == kRawSectorSize) offset += ecc::kUserDataOffset;
    return read_at(disc.data, offset, user_data, kCookedSectorSize);
}

bool read_subchannel_block(Disc& disc, std::int32_t lba, std::uint8_t* block) {
    if (disc.subchannel.is_open() && lba < disc.image.subchannel_blocks)
        return read_at(disc.subchannel, static_cast<std::int64_t>(lba) * kSubchannelBlockSize,
                       block, kSubchannelBlockSize);
    make_block(lba, block);
    return true;
}

}  // namespace vdrive
