#include "tools/eccsweep/dump.h"

#include <algorithm>
#include <cstring>

#include "cd/address.h"
#include "cd/bcd.h"
#include "cd/sector.h"
#include "ecc/c2.h"
#include "ecc/mode1.h"
#include "ecc/mode2.h"

namespace eccsweep {
namespace {

// Sectors looked at from the start of the first data track for one whose
// error fields hold, to learn what its header counts from.
constexpr std::int32_t kOffsetProbe = 64;

const vdrive::Extent& extent_at(const vdrive::Image& image, std::int32_t lba) {
    auto after = std::upper_bound(
        image.extents.begin(), image.extents.end(), lba,
        [](std::int32_t at, const vdrive::Extent& e) { return at < e.first + e.count; });
    return after == image.extents.end() ? image.extents.back() : *after;
}

Stored stored_as(vdrive::Storage storage) {
    switch (storage) {
        case vdrive::Storage::raw:
            return Stored::raw;
        case vdrive::Storage::mode2_cooked:
            return Stored::mode2;
        case vdrive::Storage::mode1_cooked:
            return Stored::user_data;
        case vdrive::Storage::form1_cooked:
        case vdrive::Storage::form2_cooked:
        case vdrive::Storage::mode2_mixed:
            // Their error fields are made when served, not stored.
        case vdrive::Storage::generated:
        case vdrive::Storage::unreadable:
            break;
    }
    return Stored::nothing;
}

const vdrive::Format* format_of(const platform::FileSystem& files, const std::string& path) {
    std::unique_ptr<platform::FileReader> file = files.open(path);
    if (!file) return nullptr;
    for (const vdrive::Format* format : vdrive::formats()) {
        if (format->probe(path, *file)) return format;
    }
    return nullptr;
}

bool has_data_track(const vdrive::Image& image) {
    return std::any_of(image.tracks.begin(), image.tracks.end(),
                       [](const vdrive::Track& t) { return t.mode != vdrive::TrackMode::audio; });
}

bool stores_error_fields(const vdrive::Image& image) {
    for (const vdrive::Extent& extent : image.extents) {
        if (extent.storage != vdrive::Storage::raw &&
            extent.storage != vdrive::Storage::mode2_cooked)
            continue;
        for (std::int32_t lba = extent.first; lba < extent.first + extent.count; ++lba) {
            if (image.track_at(lba).mode != vdrive::TrackMode::audio) return true;
            lba = image.track_at(lba).last;
        }
    }
    return false;
}

// The address in the header of a stored data sector whose error fields
// hold, or false.
bool vouched_address(const std::uint8_t* frame, std::int32_t& address) {
    bool holds = false;
    if (frame[cd::kModeOffset] == cd::kModeOne) {
        holds = ecc::check_mode1(frame) == ecc::Check::good;
    } else if (frame[cd::kModeOffset] == ecc::kModeTwo) {
        switch (ecc::read_subheader(frame)) {
            case ecc::Subheader::form1:
                holds = ecc::check_form1(frame) == ecc::Check::good;
                break;
            case ecc::Subheader::form2:
                holds = ecc::form2_has_edc(frame) && ecc::check_form2(frame) == ecc::Check::good;
                break;
            case ecc::Subheader::disagrees:
                break;
        }
    }
    const std::uint8_t* msf = frame + cd::kHeaderOffset;
    for (int i = 0; i < 3; ++i) {
        if ((msf[i] >> 4) > 9 || (msf[i] & 0x0F) > 9) return false;
    }
    address = cd::msf_to_lba(cd::from_bcd(msf[0]), cd::from_bcd(msf[1]), cd::from_bcd(msf[2]));
    return holds;
}

// Raw sectors read alone start at LBA 0 for the drive, but may be a later
// part of a disc: the first sector that vouches for its header tells.
std::int32_t find_offset(const Dump& dump) {
    const vdrive::Image& image = dump.image();
    std::vector<std::uint8_t> frames(cd::kSectorSize);
    std::vector<std::uint8_t> scratch;
    std::int32_t probed = 0;
    for (std::int32_t lba = 0; lba < image.sectors && probed < kOffsetProbe; ++lba) {
        if (image.track_at(lba).mode == vdrive::TrackMode::audio ||
            stored_at(image, lba) != Stored::raw)
            continue;
        ++probed;
        if (!read_frames(dump, lba, 1, frames.data(), scratch)) return 0;
        std::int32_t address = 0;
        if (vouched_address(frames.data(), address)) return address - lba;
    }
    return 0;
}

}  // namespace

Stored stored_at(const vdrive::Image& image, std::int32_t lba) {
    return stored_as(extent_at(image, lba).storage);
}

Span stored_span(Stored stored) {
    switch (stored) {
        case Stored::raw:
            return {0, cd::kSectorSize};
        case Stored::mode2:
            return {cd::kUserDataOffset, cd::kSectorSize - cd::kUserDataOffset};
        case Stored::user_data:
            return {cd::kUserDataOffset, cd::kUserDataSize};
        case Stored::nothing:
            break;
    }
    return {0, 0};
}

Place place_of(const vdrive::Image& image, std::int32_t lba) {
    const vdrive::Extent& extent = extent_at(image, lba);
    return {extent.file,
            extent.offset + static_cast<std::int64_t>(lba - extent.first) * extent.stride};
}

bool open_dump(const platform::FileSystem& files, const std::string& path, Dump& dump,
               std::string& why) {
    dump.path = path;
    dump.files = &files;
    dump.format = format_of(files, path);
    if (!vdrive::open_disc(files, path, dump.disc, why)) return false;
    const vdrive::Image& image = dump.image();
    if (dump.format == &vdrive::kIsoFormat) {
        why =
            "is an ISO image: 2048-byte sectors of user data alone, without the EDC and ECC "
            "to check them by";
        return false;
    }
    if (has_data_track(image) && !stores_error_fields(image)) {
        bool mode2 = std::any_of(image.extents.begin(), image.extents.end(), [](const auto& e) {
            return e.storage == vdrive::Storage::form2_cooked ||
                   e.storage == vdrive::Storage::mode2_mixed;
        });
        why = mode2 ? "stores its data sectors without the EDC and ECC to check them by (they are "
                      "made as the sectors are served)"
                    : "stores its data sectors as 2048 bytes of user data alone, without the EDC "
                      "and ECC to check them by";
        return false;
    }
    dump.offset = find_offset(dump);
    return true;
}

std::string c2_beside(const std::string& image_path) {
    std::size_t slash = image_path.find_last_of("/\\");
    std::size_t dot = image_path.rfind('.');
    bool has_extension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (has_extension ? image_path.substr(0, dot) : image_path) + ".c2";
}

bool open_c2(const platform::FileSystem& files, const std::string& path, Dump& dump,
             std::string& why) {
    std::string named = path.empty() ? c2_beside(dump.path) : path;
    if (path.empty() && files.status(named).kind != platform::FileKind::regular) return true;
    dump.c2 = files.open(named);
    if (!dump.c2) {
        why = "the C2 pointers " + named + " cannot be read";
        return false;
    }
    std::int64_t size = dump.c2->size();
    auto per_sector = static_cast<std::int64_t>(ecc::kC2Size);
    std::int64_t whole = static_cast<std::int64_t>(dump.image().sectors) * per_sector;
    if (size % per_sector != 0 || size > whole) {
        why = "the C2 pointers " + named + " hold " + std::to_string(size) + " bytes, not " +
              std::to_string(per_sector) + " for each of the " +
              std::to_string(dump.image().sectors) + " sectors of " + dump.path;
        dump.c2.reset();
        return false;
    }
    dump.c2_path = named;
    return true;
}

bool read_c2(const Dump& dump, std::int32_t lba, std::int32_t count, std::uint8_t* pointers) {
    const std::size_t bytes = static_cast<std::size_t>(count) * ecc::kC2Size;
    std::memset(pointers, 0, bytes);
    if (!dump.c2) return true;
    const auto per_sector = static_cast<std::int64_t>(ecc::kC2Size);
    std::int64_t from = static_cast<std::int64_t>(lba) * per_sector;
    std::int64_t stored =
        std::min<std::int64_t>(dump.c2->size() - from, static_cast<std::int64_t>(bytes));
    if (stored <= 0) return true;
    return dump.c2->read_at(from, pointers, static_cast<std::size_t>(stored));
}

bool same_layout(const Dump& first, const Dump& other, std::string& why) {
    const vdrive::Image& a = first.image();
    const vdrive::Image& b = other.image();
    if (a.sectors != b.sectors) {
        why = "holds " + std::to_string(b.sectors) + " sectors, " + first.path + " " +
              std::to_string(a.sectors);
        return false;
    }
    if (a.tracks.size() != b.tracks.size()) {
        why = "holds " + std::to_string(b.tracks.size()) + " tracks, " + first.path + " " +
              std::to_string(a.tracks.size());
        return false;
    }
    for (std::size_t i = 0; i < a.tracks.size(); ++i) {
        const vdrive::Track& x = a.tracks[i];
        const vdrive::Track& y = b.tracks[i];
        if (x.mode != y.mode || x.start != y.start || x.first != y.first || x.last != y.last) {
            why = "lays out track " + std::to_string(y.number) + " otherwise than " + first.path;
            return false;
        }
    }
    for (std::int32_t lba = 0; lba < a.sectors; ++lba) {
        if (stored_at(a, lba) != stored_at(b, lba)) {
            why = "stores sector " + std::to_string(lba) + " otherwise than " + first.path;
            return false;
        }
    }
    if (first.offset != other.offset) {
        why = "counts its headers from another address than " + first.path;
        return false;
    }
    return true;
}

bool read_frames(const Dump& dump, std::int32_t lba, std::int32_t count, std::uint8_t* frames,
                 std::vector<std::uint8_t>& scratch) {
    const vdrive::Image& image = dump.image();
    while (count > 0) {
        const vdrive::Extent& extent = extent_at(image, lba);
        std::int32_t run = std::min(count, extent.first + extent.count - lba);
        Span span = stored_span(stored_as(extent.storage));
        auto stride = static_cast<std::size_t>(extent.stride);
        scratch.resize(static_cast<std::size_t>(run) * stride);
        // The last sector of a run needs only its own bytes, not the stride
        // (a file may end without the subchannel of its last sector).
        std::size_t length = (static_cast<std::size_t>(run) - 1) * stride + span.size;
        if (!dump.disc.files[extent.file]->read_at(place_of(image, lba).offset, scratch.data(),
                                                   length))
            return false;
        for (std::int32_t i = 0; i < run; ++i) {
            std::uint8_t* frame = frames + static_cast<std::size_t>(i) * cd::kSectorSize;
            if (extent.storage == vdrive::Storage::mode2_cooked) {
                std::memcpy(frame, cd::kSyncPattern, cd::kSyncSize);
                cd::put_bcd_msf(lba + i + dump.offset + cd::kLbaOffset, frame + cd::kHeaderOffset);
                frame[cd::kModeOffset] = ecc::kModeTwo;
            }
            std::memcpy(frame + span.first, scratch.data() + static_cast<std::size_t>(i) * stride,
                        span.size);
        }
        frames += static_cast<std::size_t>(run) * cd::kSectorSize;
        lba += run;
        count -= run;
    }
    return true;
}

}  // namespace eccsweep
