// Raw sectors with the parts the host selects: READ CD and READ CD MSF.
// Byte 1 names the sector type the host expects, byte 9 the parts of the
// main channel and the C2 error information, byte 10 the subchannel.
#include <algorithm>
#include <cstring>

#include "cd/address.h"
#include "cd/sector.h"
#include "cd/subchannel.h"
#include "common/byte_order.h"
#include "scsi/commands.h"
#include "vdrive/commands.h"
#include "vdrive/subchannel.h"

namespace vdrive {

namespace {

// Byte 9.
constexpr std::uint8_t kSync = 0x80;
constexpr std::uint8_t kHeaderCodes = 0x60;  // 01 header, 10 subheader, 11 both
constexpr std::uint8_t kUserData = 0x10;
constexpr std::uint8_t kEdcEcc = 0x08;
constexpr std::uint32_t kC2ErrorFlags = 294;     // one bit per byte of the sector
constexpr std::uint32_t kC2AndBlockError = 296;  // and the block error byte with a pad byte

// Byte 10: formatted Q is its 10 bytes and CRC, padded to 16.
constexpr std::uint32_t kFormattedQ = 16;

constexpr int kAnyType = 0;
constexpr int kLastDefinedType = 5;

constexpr std::uint32_t kLargestBlock =
    cd::kSectorSize + kC2AndBlockError + cd::kSubchannelBlockSize;

// Where each part stands in a sector of each type; an empty range for a part
// the type does not have.
struct Parts {
    std::uint32_t header_end;     // sync 0..12, header 12..16
    std::uint32_t subheader_end;  // 16..24 for XA forms
    std::uint32_t data_end;       // user data from subheader_end
    std::uint32_t edc_end;        // EDC/ECC (Mode 1: with the zeros) from data_end
};

Parts parts_of(SectorType type) {
    switch (type) {
        case SectorType::mode1:
            return {16, 16, 2064, 2352};
        case SectorType::mode2_formless:
            return {16, 16, 2352, 2352};
        case SectorType::mode2_form1:
            return {16, 24, 2072, 2352};
        case SectorType::mode2_form2:
            return {16, 24, 2348, 2352};
        case SectorType::cdda:
            break;
    }
    return {0, 0, 2352, 2352};
}

// The byte range of the raw sector that byte 9 selects for a sector of this
// type; false for a selection whose parts do not follow one another.
bool main_range(std::uint8_t flags, SectorType type, std::uint32_t& begin, std::uint32_t& end) {
    begin = end = 0;
    if (type == SectorType::cdda) {
        // An audio sector is all user data.
        if (flags & (kSync | kHeaderCodes | kUserData | kEdcEcc)) end = cd::kSectorSize;
        return true;
    }
    Parts p = parts_of(type);
    int codes = (flags & kHeaderCodes) >> 5;
    struct Range {
        bool selected;
        std::uint32_t from, to;
    } ranges[] = {
        {(flags & kSync) != 0, 0, 12},
        {codes == 1 || codes == 3, 12, 16},
        {(codes == 2 || codes == 3) && p.subheader_end > 16, 16, p.subheader_end},
        {(flags & kUserData) != 0, p.subheader_end, p.data_end},
        {(flags & kEdcEcc) != 0 && p.edc_end > p.data_end, p.data_end, p.edc_end},
    };
    bool started = false;
    bool ended = false;
    for (const Range& r : ranges) {
        if (r.from == r.to && r.selected) continue;  // a part this type lacks
        if (r.selected) {
            if (ended) return false;
            if (!started) begin = r.from;
            started = true;
            end = r.to;
        } else if (started && r.from != r.to) {
            ended = true;
        }
    }
    // Sync without the header, and EDC/ECC without the user data, are
    // refused as drives refuse them.
    if ((flags & kSync) && !(codes & 1)) return false;
    if ((flags & kEdcEcc) && !(flags & kUserData)) return false;
    return true;
}

bool matches(int expected, SectorType type) {
    return expected == kAnyType || expected == static_cast<int>(type);
}

// The blocks the host asks for, as LBAs.
struct Blocks {
    std::int64_t first;
    std::int64_t count;
};

bool extent_of(const std::uint8_t* cdb, Blocks& extent) {
    if (cdb[0] == scsi::op::kReadCdMsf) {
        std::int32_t start = cd::msf_to_lba(cdb[3], cdb[4], cdb[5]);
        std::int32_t end = cd::msf_to_lba(cdb[6], cdb[7], cdb[8]);
        if (end < start) return false;
        extent = {start, static_cast<std::int64_t>(end) - start};
    } else {
        extent = {static_cast<std::int32_t>(cdkit::get_be32(cdb + 2)), cdkit::get_be24(cdb + 6)};
    }
    return true;
}

// The subchannel part of a block.
std::uint32_t put_subchannel(const Disc& disc, std::int32_t lba, std::uint8_t selection,
                             std::uint8_t* out, bool& ok) {
    ok = true;
    if (selection == scsi::subchannel::kNone) return 0;
    std::uint8_t raw[cd::kSubchannelBlockSize];
    ok = read_subchannel_block(disc, lba, raw);
    if (selection == scsi::subchannel::kRawPW) {
        std::memcpy(out, raw, sizeof raw);
        return sizeof raw;
    }
    if (selection == scsi::subchannel::kFormattedQ) {
        cd::ChannelTable channels = cd::deinterleave(raw);
        std::memset(out, 0, kFormattedQ);
        std::memcpy(out, channels[cd::kQ].data(), cd::kChannelSize);
        return kFormattedQ;
    }
    // R-W: each byte's six low bits, P and Q taken out.
    for (std::size_t i = 0; i < sizeof raw; ++i) out[i] = raw[i] & 0x3F;
    return sizeof raw;
}

}  // namespace

void read_cd(const Request& request, scsi::Outcome& reply) {
    const std::uint8_t* cdb = request.cdb;
    const Disc& disc = request.disc;
    int expected = (cdb[1] >> 2) & 7;
    std::uint8_t flags = cdb[9];
    int c2 = (flags >> 1) & 3;
    std::uint8_t subchannel = cdb[10] & 7;
    bool known_subchannel = subchannel == scsi::subchannel::kNone ||
                            subchannel == scsi::subchannel::kRawPW ||
                            subchannel == scsi::subchannel::kFormattedQ ||
                            subchannel == scsi::subchannel::kDeinterleavedRW;
    Blocks extent;
    if (expected > kLastDefinedType || c2 == 3 || !known_subchannel || !extent_of(cdb, extent)) {
        set_check_condition(reply, scsi::kInvalidFieldInCdb);
        return;
    }
    if (extent.count == 0) return;
    if (extent.first < 0 || extent.first + extent.count > disc.image.sectors) {
        set_check_condition(reply, scsi::kLbaOutOfRange);
        return;
    }
    std::uint32_t c2_length = c2 == 1 ? kC2ErrorFlags : c2 == 2 ? kC2AndBlockError : 0;
    auto room = static_cast<std::uint32_t>(request.data_in.size());
    std::uint8_t sector[cd::kSectorSize];
    std::uint8_t block[kLargestBlock];
    for (std::int64_t n = 0; n < extent.count; ++n) {
        auto lba = static_cast<std::int32_t>(extent.first + n);
        SectorType type;
        if (!read_sector(disc, lba, sector, type)) {
            set_check_condition(reply, scsi::kUnrecoveredReadError);
            return;
        }
        if (!matches(expected, type)) {
            set_check_condition(reply, scsi::kIllegalModeForThisTrack);
            return;
        }
        std::uint32_t begin = 0, end = 0;
        if (!main_range(flags, type, begin, end)) {
            set_check_condition(reply, scsi::kInvalidFieldInCdb);
            return;
        }
        std::uint32_t length = end - begin;
        std::memcpy(block, sector + begin, length);
        // The image holds what the disc gave without error: no C2 flag is set.
        std::memset(block + length, 0, c2_length);
        length += c2_length;
        bool ok = true;
        length += put_subchannel(disc, lba, subchannel, block + length, ok);
        if (!ok) {
            set_check_condition(reply, scsi::kUnrecoveredReadError);
            return;
        }
        request.state.position = lba;
        if (reply.transferred >= room) continue;  // checked to the end, as a drive does
        std::uint32_t part = std::min(length, room - reply.transferred);
        std::memcpy(request.data_in.data() + reply.transferred, block, part);
        reply.transferred += part;
    }
}

}  // namespace vdrive
