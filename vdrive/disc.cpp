#include "vdrive/disc.h"

#include <algorithm>
#include <cstring>

#include "cd/address.h"
#include "cd/bcd.h"
#include "cd/subchannel.h"
#include "ecc/mode1.h"
#include "ecc/mode2.h"
#include "vdrive/chd/chd.h"
#include "vdrive/subchannel.h"

namespace vdrive {

namespace {

constexpr std::uint8_t kModeTwo = 0x02;
constexpr std::size_t kSubheaderOffset = 16;
constexpr std::size_t kSubheaderCopy = 20;
constexpr std::size_t kSubmode = 18;
constexpr std::uint8_t kSubmodeForm2 = 0x20;
constexpr std::size_t kXaUserDataOffset = 24;  // after the header and the subheader
constexpr std::uint8_t kPQBits = 0xC0;

const Extent& extent_at(const Image& image, std::int32_t lba) {
    auto after =
        std::upper_bound(image.extents.begin(), image.extents.end(), lba,
                         [](std::int32_t at, const Extent& e) { return at < e.first + e.count; });
    return after == image.extents.end() ? image.extents.back() : *after;
}

std::int64_t stored_offset(const Extent& extent, std::int32_t lba) {
    return extent.offset + static_cast<std::int64_t>(lba - extent.first) * extent.stride;
}

// A lead-in's addresses count up to 99:59:74 before 00:00:00.
constexpr std::int32_t kFramesOfAHundredMinutes = 450000;

void put_header(std::int32_t lba, std::uint8_t mode, std::uint8_t* sector) {
    std::memcpy(sector, cd::kSyncPattern, cd::kSyncSize);
    std::int32_t frames = lba + cd::kLbaOffset;
    if (frames < 0) frames += kFramesOfAHundredMinutes;
    cd::put_bcd_msf(frames, sector + cd::kHeaderOffset);
    sector[cd::kModeOffset] = mode;
}

SectorType type_of(const Track& track, const std::uint8_t* sector) {
    switch (track.mode) {
        case TrackMode::audio:
            return SectorType::cdda;
        case TrackMode::mode1:
            return SectorType::mode1;
        case TrackMode::mode2:
            break;
    }
    // An XA sector repeats its subheader; its submode says which form.
    if (std::memcmp(sector + kSubheaderOffset, sector + kSubheaderCopy, 4) != 0)
        return SectorType::mode2_formless;
    return (sector[kSubmode] & kSubmodeForm2) ? SectorType::mode2_form2 : SectorType::mode2_form1;
}

// A sector of zeros in the mode `blank` names (the track's own by default),
// with the header and error fields a writer gives it.
void build_blank(Blank blank, const Track& track, std::int32_t lba, std::uint8_t* sector) {
    std::memset(sector, 0, cd::kSectorSize);
    if (blank == Blank::track) {
        switch (track.mode) {
            case TrackMode::audio:
                blank = Blank::audio;
                break;
            case TrackMode::mode1:
                blank = Blank::mode1;
                break;
            case TrackMode::mode2:
                blank = Blank::mode2;
                break;
        }
    }
    switch (blank) {
        case Blank::track:
        case Blank::audio:
            break;
        case Blank::mode0:
            put_header(lba, 0, sector);
            break;
        case Blank::mode1:
            put_header(lba, cd::kModeOne, sector);
            ecc::regenerate_mode1(sector);
            break;
        case Blank::mode2:
            put_header(lba, kModeTwo, sector);
            break;
        case Blank::form1:
            put_header(lba, kModeTwo, sector);
            ecc::regenerate_form1(sector);
            break;
        case Blank::form2:
            put_header(lba, kModeTwo, sector);
            sector[kSubmode] = kSubmodeForm2;
            sector[kSubmode + 4] = kSubmodeForm2;
            ecc::regenerate_form2(sector);
            break;
    }
}

bool build_sector(const Disc& disc, const Extent& extent, const Track& track, std::int32_t lba,
                  std::uint8_t* sector) {
    std::int64_t offset = stored_offset(extent, lba);
    bool stored = extent.storage != Storage::generated && extent.storage != Storage::unreadable;
    const platform::FileReader* file = stored ? disc.files[extent.file].get() : nullptr;
    switch (extent.storage) {
        case Storage::raw:
            if (!file->read_at(offset, sector, cd::kSectorSize)) return false;
            if (extent.swapped)
                for (std::size_t i = 0; i + 1 < cd::kSectorSize; i += 2)
                    std::swap(sector[i], sector[i + 1]);
            return true;
        case Storage::mode1_cooked:
            if (!file->read_at(offset, sector + cd::kUserDataOffset, cd::kUserDataSize))
                return false;
            put_header(lba, cd::kModeOne, sector);
            ecc::regenerate_mode1(sector);
            return true;
        case Storage::mode2_cooked:
            put_header(lba, kModeTwo, sector);
            return file->read_at(offset, sector + cd::kUserDataOffset, kMode2SectorSize);
        case Storage::form1_cooked:
            // A writer given only user data writes a subheader of zeros: Form 1.
            std::memset(sector, 0, cd::kSectorSize);
            if (!file->read_at(offset, sector + kXaUserDataOffset, cd::kUserDataSize)) return false;
            put_header(lba, kModeTwo, sector);
            ecc::regenerate_form1(sector);
            return true;
        case Storage::form2_cooked:
            std::memset(sector, 0, cd::kSectorSize);
            if (!file->read_at(offset, sector + kXaUserDataOffset, kForm2UserDataSize))
                return false;
            put_header(lba, kModeTwo, sector);
            sector[kSubmode] = kSubmodeForm2;
            sector[kSubmode + 4] = kSubmodeForm2;
            ecc::regenerate_form2(sector);
            return true;
        case Storage::mode2_mixed:
            // Subheader and user data as stored; the error fields the form
            // the submode names.
            if (!file->read_at(offset, sector + cd::kUserDataOffset, kMode2SectorSize))
                return false;
            put_header(lba, kModeTwo, sector);
            if (sector[kSubmode] & kSubmodeForm2) {
                ecc::regenerate_form2(sector);
            } else {
                ecc::regenerate_form1(sector);
            }
            return true;
        case Storage::generated:
            build_blank(extent.blank, track, lba, sector);
            return true;
        case Storage::unreadable:
            return false;
    }
    return false;
}

// File `n` of the image, opened as the image says it is read.
std::unique_ptr<platform::FileReader> open_image_file(const platform::FileSystem& files,
                                                      const Image& image, std::size_t n,
                                                      std::string& why) {
    const std::string& path = image.files[n];
    Opening opening = n < image.openings.size() ? image.openings[n] : Opening::as_stored;
    if (opening == Opening::chd) return chd::open_logical(files, path, why);
    std::unique_ptr<platform::FileReader> file = files.open(path);
    if (!file) why = "cannot be opened for reading";
    return file;
}

}  // namespace

bool open_disc(const platform::FileSystem& files, const std::string& path, Disc& disc,
               std::string& why, Refusal* refusal) {
    if (!recognise_image(files, path, disc.image, why, refusal)) return false;
    disc.files.clear();
    for (std::size_t n = 0; n < disc.image.files.size(); ++n) {
        disc.files.push_back(open_image_file(files, disc.image, n, why));
        if (!disc.files.back()) {
            // A file the image is made of: without it there is no disc.
            if (refusal) *refusal = Refusal::content;
            return false;
        }
    }
    disc.subchannel.reset();
    if (!disc.image.subchannel_path.empty())
        disc.subchannel = files.open(disc.image.subchannel_path);
    return true;
}

bool read_sector(const Disc& disc, std::int32_t lba, std::uint8_t* sector, SectorType& type) {
    const Track& track = disc.track_at(lba);
    if (!build_sector(disc, extent_at(disc.image, lba), track, lba, sector)) return false;
    type = type_of(track, sector);
    return true;
}

void read_outside_sector(const Disc& disc, std::int32_t lba, std::uint8_t* sector,
                         SectorType& type) {
    const Track& track = lba < 0 ? disc.image.tracks.front() : disc.image.tracks.back();
    build_blank(Blank::track, track, lba, sector);
    type = type_of(track, sector);
}

bool read_raw_sector(const Disc& disc, std::int32_t lba, std::uint8_t* sector) {
    SectorType type;
    return read_sector(disc, lba, sector, type);
}

std::int32_t read_stored_user_data(const Disc& disc, std::int32_t lba, std::int32_t count,
                                   std::uint8_t* out) {
    const Extent& extent = extent_at(disc.image, lba);
    // Only user data stored back to back can be read in one piece.
    if (extent.storage != Storage::mode1_cooked || extent.stride != kCookedSectorSize ||
        lba < extent.first)
        return 0;
    std::int32_t n = std::min(count, extent.first + extent.count - lba);
    if (n <= 0) return 0;
    if (!disc.files[extent.file]->read_at(stored_offset(extent, lba), out,
                                          static_cast<std::size_t>(n) * cd::kUserDataSize))
        return 0;
    return n;
}

bool read_subchannel_block(const Disc& disc, std::int32_t lba, std::uint8_t* block) {
    const Image& image = disc.image;
    const Extent& extent = extent_at(image, lba);
    if (extent.storage == Storage::unreadable) return false;
    if (extent.subchannel_follows && extent.storage != Storage::generated) {
        std::int64_t at = stored_offset(extent, lba) + extent.stride -
                          static_cast<std::int64_t>(cd::kSubchannelBlockSize);
        if (!disc.files[extent.file]->read_at(at, block, cd::kSubchannelBlockSize)) return false;
        // Stored with R-W only (packed, or raw with P and Q left out): P and
        // Q are made up around them.
        if (extent.subchannel_packed ||
            std::none_of(block, block + cd::kSubchannelBlockSize,
                         [](std::uint8_t b) { return (b & kPQBits) != 0; })) {
            std::uint8_t made[cd::kSubchannelBlockSize];
            make_block(image, lba, made);
            for (std::size_t i = 0; i < cd::kSubchannelBlockSize; ++i)
                block[i] = static_cast<std::uint8_t>((made[i] & kPQBits) | (block[i] & ~kPQBits));
        }
        return true;
    }
    std::int32_t stored_block = lba;
    for (const SectorRun& run : image.subchannel_unstored) {
        if (lba < run.first) break;
        if (lba < run.first + run.count) stored_block = -1;
        if (stored_block < 0) break;
        stored_block -= run.count;
    }
    if (disc.subchannel && stored_block >= 0 && stored_block < image.subchannel_blocks) {
        std::int64_t at = static_cast<std::int64_t>(stored_block) * cd::kSubchannelBlockSize;
        if (image.subchannel_layout == SubchannelLayout::interleaved)
            return disc.subchannel->read_at(at, block, cd::kSubchannelBlockSize);
        cd::ChannelTable channels;
        for (std::size_t k = 0; k < cd::kChannelCount; ++k) {
            if (!disc.subchannel->read_at(at + static_cast<std::int64_t>(k * cd::kChannelSize),
                                          channels[k].data(), cd::kChannelSize))
                return false;
        }
        cd::interleave(channels, block);
        return true;
    }
    make_block(image, lba, block);
    return true;
}

}  // namespace vdrive
