// An Alcohol image, version 1: NAME.mds (the layout, binary, every number
// least significant byte first) and the sectors in NAME.mdf. The .mds holds
//
//   a header of 88 bytes  "MEDIA DESCRIPTOR", the version (1.x), the medium,
//                         the number of sessions and, at byte 80, where the
//                         session blocks stand
//   session blocks (24)   first and last sector, the number of its blocks
//                         (lead-in points A0-A2 and tracks), first and last
//                         track, where its track blocks stand
//   track blocks (80)     mode, subchannel, ADR/control, point, M:S:F of
//                         index 1, where its extra block stands, the sector
//                         size in the .mdf, index 1's LBA, the byte where the
//                         track's first stored sector stands, where its file
//                         name block stands
//   extra blocks (8)      pregap and length (from index 1) in sectors
//   file name blocks (16) where the name stands and whether it is UTF-16;
//                         "*.mdf" is the .mds's own name with .mdf
//
// No block holds an ISRC, a catalogue number or an index past 1: where the
// .mdf keeps the subchannel, the first two are taken from its Q, and all
// three are served in it as stored.
//
// Version 2 files (encrypted, or .mdx) are described nowhere public and are
// refused by name.
#include <algorithm>
#include <cstring>

#include "cd/address.h"
#include "cd/subchannel.h"
#include "common/byte_order.h"
#include "common/paths.h"
#include "common/text.h"
#include "vdrive/formats.h"
#include "vdrive/subchannel.h"

namespace vdrive {

namespace {

constexpr char kSignature[] = "MEDIA DESCRIPTOR";
constexpr std::size_t kSignatureSize = 16;
constexpr std::int64_t kHeaderSize = 88;
constexpr std::int64_t kSessionSize = 24;
constexpr std::int64_t kTrackSize = 80;
constexpr std::int64_t kExtraSize = 8;
constexpr std::int64_t kNameBlockSize = 16;
constexpr std::int64_t kLargestMds = 1024 * 1024;
constexpr std::uint8_t kSubchannelInterleaved = 0x08;
constexpr std::uint8_t kPointLeadOut = 0xA2;
constexpr std::int32_t kQOnlySize = 16;  // the Q channel alone, as some dumps keep it
constexpr std::uint16_t kFirstDvdMedium = 0x10;

std::uint32_t get_le16(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint64_t get_le64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(cdkit::get_le32(p + 4)) << 32 | cdkit::get_le32(p);
}

std::string at_byte(std::int64_t at) {
    return " at byte " + std::to_string(at);
}

bool probe(const std::string& path, const platform::FileReader& file) {
    char head[kSignatureSize];
    if (file.read_at(0, head, sizeof head) && std::memcmp(head, kSignature, kSignatureSize) == 0)
        return true;
    return equal_ignoring_case(cdkit::extension_of(path), ".mds");
}

// The .mds, read whole: it is small.
struct Mds {
    std::vector<std::uint8_t> bytes;
    // `n` bytes at `at`, or nullptr when they are not all in the file.
    const std::uint8_t* at(std::int64_t at, std::int64_t n) const {
        if (at < 0 || n < 0 || at > static_cast<std::int64_t>(bytes.size()) ||
            n > static_cast<std::int64_t>(bytes.size()) - at)
            return nullptr;
        return bytes.data() + at;
    }
};

struct Sector {
    TrackMode mode;
    std::int32_t size;  // of the sector itself, without subchannel
    Storage storage;
};

// How sectors of mode byte `mode` (its low four bits) and `size` bytes are
// stored; false when no way is known.
bool storage_of(std::uint8_t mode, std::int32_t size, Sector& sector) {
    struct Row {
        std::uint8_t mode;
        std::int32_t size;
        TrackMode track;
        Storage storage;
    };
    static constexpr Row kRows[] = {
        {0x9, 2352, TrackMode::audio, Storage::raw},
        {0xA, 2352, TrackMode::mode1, Storage::raw},
        {0xA, 2048, TrackMode::mode1, Storage::mode1_cooked},
        {0xB, 2352, TrackMode::mode2, Storage::raw},
        {0xB, 2336, TrackMode::mode2, Storage::mode2_cooked},
        {0xC, 2352, TrackMode::mode2, Storage::raw},
        {0xC, 2336, TrackMode::mode2, Storage::mode2_mixed},
        {0xC, 2048, TrackMode::mode2, Storage::form1_cooked},
        {0xD, 2352, TrackMode::mode2, Storage::raw},
        {0xD, 2336, TrackMode::mode2, Storage::mode2_mixed},
        {0xD, 2324, TrackMode::mode2, Storage::form2_cooked},
    };
    for (const Row& row : kRows) {
        if (row.mode == (mode & 0x0F) && row.size == size) {
            sector = Sector{row.track, row.size, row.storage};
            return true;
        }
    }
    return false;
}

// The name the file name block at `at` gives.
bool data_file_name(const Mds& mds, std::int64_t at, const std::string& mds_path, std::string& name,
                    std::string& why) {
    const std::uint8_t* block = mds.at(at, kNameBlockSize);
    const std::uint8_t* text = block ? mds.at(cdkit::get_le32(block), 1) : nullptr;
    if (text == nullptr) {
        why = "has a file name block" + at_byte(at) + " that points outside the file";
        return false;
    }
    bool wide = block[4] != 0;
    std::int64_t from = cdkit::get_le32(block);
    name.clear();
    for (std::int64_t i = from;; i += wide ? 2 : 1) {
        const std::uint8_t* c = mds.at(i, wide ? 2 : 1);
        if (c == nullptr) {
            why = "has a file name" + at_byte(from) + " that runs to the end of the file";
            return false;
        }
        std::uint32_t code = wide ? get_le16(c) : c[0];
        if (code == 0) break;
        // Names beyond ASCII are kept as '?': a file so named is then not
        // found, and the refusal says which name.
        name += code < 0x80 ? static_cast<char>(code) : '?';
    }
    if (name.starts_with("*."))
        name = cdkit::with_extension(cdkit::file_name(mds_path), "") + name.substr(1);
    return true;
}

struct Block {
    std::int64_t at;
    const std::uint8_t* p;
};

bool read_track(const Mds& mds, const Block& block, Track& track, Extent& extent,
                std::int32_t& pregap, std::string& why) {
    const std::uint8_t* p = block.p;
    std::string where = "track block" + at_byte(block.at);
    track.number = p[4];
    track.control = p[2] & 0x0F;
    std::uint8_t subchannel = p[1];
    std::int32_t stride = static_cast<std::int32_t>(get_le16(p + 0x10));
    std::int32_t extra_bytes = subchannel == kSubchannelInterleaved ? 96 : 0;
    if (subchannel != 0 && subchannel != kSubchannelInterleaved) {
        why = "has a " + where + " with subchannel mode " + std::to_string(subchannel) +
              " (0 none, 8 raw P-W after each sector)";
        return false;
    }
    Sector sector{};
    // Some dumps keep the Q channel alone after each raw sector.
    bool q_only = extra_bytes == 0 && stride == kRawSectorSize + kQOnlySize;
    if (!storage_of(p[0], stride - extra_bytes - (q_only ? kQOnlySize : 0), sector)) {
        why = "has a " + where + " whose mode " + std::to_string(p[0]) + " and " +
              std::to_string(stride) + "-byte sectors are no known way to store a sector";
        return false;
    }
    track.mode = sector.mode;
    if ((track.control & kControlData) != 0 && track.mode == TrackMode::audio) {
        why = "has a " + where + " whose control calls audio data";
        return false;
    }
    const std::uint8_t* extra = mds.at(cdkit::get_le32(p + 0x0C), kExtraSize);
    if (extra == nullptr) {
        why = "has a " + where + " whose extra block is outside the file";
        return false;
    }
    std::uint32_t gap = cdkit::get_le32(extra);
    std::uint32_t length = cdkit::get_le32(extra + 4);
    std::uint32_t first = cdkit::get_le32(p + 0x24);
    if (length == 0 || length > static_cast<std::uint32_t>(kMostSectors) ||
        gap > static_cast<std::uint32_t>(kMostSectors) ||
        first > static_cast<std::uint32_t>(kMostSectors)) {
        why = "has a " + where + " that gives track " + std::to_string(track.number) +
              " index 1 at LBA " + std::to_string(first) + ", a pregap of " + std::to_string(gap) +
              " and " + std::to_string(length) + " sectors, which no CD holds";
        return false;
    }
    if (cd::msf_to_lba(p[9], p[10], p[11]) != static_cast<std::int32_t>(first)) {
        why = "has a " + where + " whose M:S:F and LBA of index 1 differ";
        return false;
    }
    pregap = static_cast<std::int32_t>(gap);
    track.first = static_cast<std::int32_t>(first);
    track.start = std::max(0, track.first - pregap);
    track.last = track.first + static_cast<std::int32_t>(length) - 1;
    std::uint64_t offset = get_le64(p + 0x28);
    extent = Extent{track.start,
                    track.last - track.start + 1,
                    sector.storage,
                    0,
                    static_cast<std::int64_t>(offset & 0x7FFFFFFFFFFFFFFF),
                    stride,
                    extra_bytes != 0};
    return true;
}

// Session `number`, whose block stands at `session_at`: its tracks, after
// those of the sessions before it.
bool read_session(const platform::FileSystem& files, const std::string& path, const Mds& mds,
                  std::int64_t session_at, int number, Image& image, std::string& why) {
    const std::uint8_t* session = mds.at(session_at, kSessionSize);
    if (session == nullptr) {
        why = "has a header that puts session block " + std::to_string(number) +
              at_byte(session_at) + ", outside the file";
        return false;
    }
    std::int64_t blocks = session[0x0A];
    std::int64_t tracks_at = cdkit::get_le32(session + 0x14);
    if (blocks == 0 || mds.at(tracks_at, blocks * kTrackSize) == nullptr) {
        why = "has a session block" + at_byte(session_at) + " that gives " +
              std::to_string(blocks) + " track blocks" + at_byte(tracks_at) +
              ", which the file does not hold";
        return false;
    }

    std::string stem = cdkit::with_extension(cdkit::file_name(path), "");
    std::int32_t lead_out = -1;
    std::int64_t data_size = 0;
    for (std::int64_t n = 0; n < blocks; ++n) {
        Block block{tracks_at + n * kTrackSize, mds.at(tracks_at + n * kTrackSize, kTrackSize)};
        std::uint8_t point = block.p[4];
        if (point == kPointLeadOut) lead_out = cd::msf_to_lba(block.p[9], block.p[10], block.p[11]);
        if (point < 1 || point > kMostTracks) continue;
        Track track;
        Extent extent;
        std::int32_t pregap = 0;
        if (!read_track(mds, block, track, extent, pregap, why)) return false;
        track.session = number;
        std::int32_t expected = 0;
        if (!image.tracks.empty()) {
            const Track& before = image.tracks.back();
            expected = before.last + 1;
            // The lead-out and lead-in between two sessions are in no file.
            if (before.session != number) expected += between_sessions(before.session);
        }
        if (track.start != expected ||
            (!image.tracks.empty() && track.number != image.tracks.back().number + 1)) {
            why = "has a track block" + at_byte(block.at) + " that puts track " +
                  std::to_string(track.number) + " at LBA " + std::to_string(track.start) +
                  " after a pregap of " + std::to_string(pregap) + ", where LBA " +
                  std::to_string(expected) + " is next";
            return false;
        }
        std::string name;
        if (!data_file_name(mds, cdkit::get_le32(block.p + 0x34), path, name, why)) return false;
        if (!add_sheet_file(files, path, name, 0, image, extent.file, data_size, why)) return false;
        // The offset first, on its own: near 2^63 it would overflow the sum.
        std::int64_t stored = static_cast<std::int64_t>(extent.count) * extent.stride;
        if (extent.offset > data_size || stored > data_size - extent.offset) {
            why = "has a track block" + at_byte(block.at) + " that stores track " +
                  std::to_string(track.number) + " from byte " + std::to_string(extent.offset) +
                  " of \"" + cdkit::printable(name) + "\" in " + std::to_string(extent.count) +
                  " sectors of " + std::to_string(extent.stride) + " bytes, past its end (" +
                  std::to_string(data_size) + " bytes)";
            return false;
        }
        if (extent.stride == kRawSectorSize + kQOnlySize && !extent.subchannel_follows &&
            image.notes.empty())
            image.notes.push_back("the Q channel stored after each sector of " + stem +
                                  ".mdf is not served; the drive makes its subchannel up");
        image.tracks.push_back(track);
        image.extents.push_back(extent);
    }
    if (image.tracks.empty() || image.tracks.back().session != number) {
        why = "has no track among the " + std::to_string(blocks) + " track blocks of session " +
              std::to_string(number);
        return false;
    }
    if (lead_out >= 0 && lead_out != image.lead_out_of(number)) {
        why = "puts the lead-out (point A2) of session " + std::to_string(number) + " at LBA " +
              std::to_string(lead_out) + ", where its tracks end at " +
              std::to_string(image.lead_out_of(number));
        return false;
    }
    return true;
}

// The layout holds no ISRC or catalogue number; an .mdf that keeps each
// sector's subchannel holds them in Q, as the disc does: one sector in a
// hundred or so carries each, so the first sectors of an audio track tell
// its ISRC, and of any track the disc's catalogue number.
constexpr std::int32_t kCodeLook = 200;

void codes_from_subchannel(const platform::FileSystem& files, Image& image) {
    std::vector<std::unique_ptr<platform::FileReader>> opened(image.files.size());
    for (std::size_t n = 0; n < image.tracks.size(); ++n) {
        Track& track = image.tracks[n];
        const Extent& extent = image.extents[n];
        if (!extent.subchannel_follows) continue;
        std::unique_ptr<platform::FileReader>& file = opened[extent.file];
        if (!file) file = files.open(image.files[extent.file]);
        if (!file) return;
        std::int32_t end = std::min(track.last + 1, track.first + kCodeLook);
        for (std::int32_t lba = track.first; lba < end; ++lba) {
            std::uint8_t block[cd::kSubchannelBlockSize];
            std::int64_t at = extent.offset +
                              static_cast<std::int64_t>(lba - extent.first) * extent.stride +
                              kRawSectorSize;
            if (!file->read_at(at, block, sizeof block)) break;
            cd::ChannelTable channels = cd::deinterleave(block);
            std::string code;
            if (track.mode == TrackMode::audio && track.isrc.empty() &&
                isrc_of_q(channels[cd::kQ].data(), code))
                track.isrc = code;
            if (image.catalog.empty() && catalog_of_q(channels[cd::kQ].data(), code))
                image.catalog = code;
        }
    }
}

bool open(const platform::FileSystem& files, const std::string& path,
          const platform::FileReader& file, Image& image, std::string& why) {
    Mds mds;
    if (file.size() > kLargestMds) {
        why = "is too large for an MDS file (" + std::to_string(file.size()) + " bytes)";
        return false;
    }
    mds.bytes.resize(static_cast<std::size_t>(file.size()));
    if (!mds.bytes.empty() && !file.read_at(0, mds.bytes.data(), mds.bytes.size())) {
        why = "cannot be read";
        return false;
    }
    const std::uint8_t* header = mds.at(0, kHeaderSize);
    if (header == nullptr || std::memcmp(header, kSignature, kSignatureSize) != 0) {
        why =
            "is no MDS file: it does not start with \"MEDIA DESCRIPTOR\" and a header of 88 bytes";
        return false;
    }
    if (header[16] != 1) {
        why =
            "is an MDS file of version " + std::to_string(header[16]) + "." +
            std::to_string(header[17]) +
            ", whose layout is not public (version 1 only); convert it to version 1 or a cue sheet";
        return false;
    }
    if (get_le16(header + 0x12) >= kFirstDvdMedium) {
        why = "describes a DVD (medium " + std::to_string(get_le16(header + 0x12)) + "), not a CD";
        return false;
    }
    std::uint32_t sessions = get_le16(header + 0x14);
    if (sessions == 0 || sessions > static_cast<std::uint32_t>(kMostSessions)) {
        why = "describes " + std::to_string(sessions) + " sessions (1 to 99)";
        return false;
    }
    std::int64_t sessions_at = cdkit::get_le32(header + 0x50);
    for (std::uint32_t k = 0; k < sessions; ++k) {
        std::int64_t at = sessions_at + static_cast<std::int64_t>(k) * kSessionSize;
        if (!read_session(files, path, mds, at, static_cast<int>(k) + 1, image, why)) return false;
    }
    codes_from_subchannel(files, image);
    return true;
}

}  // namespace

const Format kMdsFormat{"Alcohol MDS", probe, open};

}  // namespace vdrive
