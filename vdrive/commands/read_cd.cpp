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
// READ CDDA's Q: the ten bytes before the CRC.
constexpr std::uint32_t kQWithoutCrc = 10;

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

// The subchannel part of a block, from the raw P-W block.
std::uint32_t put_subchannel(const std::uint8_t* raw, std::uint8_t selection, std::uint8_t* out) {
    if (selection == scsi::subchannel::kNone) return 0;
    if (selection == scsi::subchannel::kRawPW) {
        std::memcpy(out, raw, cd::kSubchannelBlockSize);
        return cd::kSubchannelBlockSize;
    }
    if (selection == scsi::subchannel::kFormattedQ) {
        cd::ChannelTable channels = cd::deinterleave(raw);
        std::memset(out, 0, kFormattedQ);
        std::memcpy(out, channels[cd::kQ].data(), cd::kChannelSize);
        return kFormattedQ;
    }
    // R-W: each byte's six low bits, P and Q taken out.
    for (std::size_t i = 0; i < cd::kSubchannelBlockSize; ++i) out[i] = raw[i] & 0x3F;
    return cd::kSubchannelBlockSize;
}

// A sector past the drive's reach read as zeros: no header, no C2 flag, a
// subchannel of zeros.
constexpr std::uint8_t kZeros[cd::kSubchannelBlockSize] = {};

// Whether the profile takes this C2 and subchannel selection.
bool supported(const Profile& profile, int c2, std::uint8_t subchannel) {
    if ((c2 == 1 && !profile.c2_294) || (c2 == 2 && !profile.c2_296)) return false;
    switch (subchannel) {
        case scsi::subchannel::kRawPW:
            return profile.raw_pw;
        case scsi::subchannel::kFormattedQ:
            return profile.formatted_q;
        case scsi::subchannel::kDeinterleavedRW:
            return profile.rw;
        default:
            return true;
    }
}

// Whether every block of `extent` can be read, or past the reach is read as
// the profile says; LOGICAL BLOCK ADDRESS OUT OF RANGE otherwise.
bool extent_readable(const Request& request, scsi::Outcome& reply, const Blocks& extent) {
    if (request.setup.profile.past_reach != PastReach::error ||
        (within_reach(request, extent.first) &&
         within_reach(request, extent.first + extent.count - 1)))
        return true;
    set_check_condition(reply, scsi::kLbaOutOfRange);
    return false;
}

// A drive checks every sector of a read to its end, even those the host's
// buffer has no room for; past its reach, where a repeating drive would go
// on for as long as the host asks, there is nothing to check once the
// buffer is full, or once a block brings no bytes at all.
bool past_what_fits(const Request& request, const scsi::Outcome& reply, std::int64_t lba,
                    bool empty_blocks) {
    return (empty_blocks || reply.transferred >= request.data_in.size()) &&
           !within_reach(request, lba);
}

// One sector as a read that expects `expected` gets it: false with the reply
// set when it cannot be read. `audio` says it comes as audio: all of it
// user data.
bool serve_sector(const Request& request, scsi::Outcome& reply, std::int64_t wanted, int expected,
                  PickedUp& sector, bool& audio, std::int32_t& at, std::int64_t& delay_ms) {
    at = within_reach(request, wanted) ? static_cast<std::int32_t>(wanted)
                                       : nearest_within_reach(request, wanted);
    if (!try_sector(request, reply, at, delay_ms)) return false;
    if (!pick_up(request, at, sector)) {
        set_check_condition(reply, scsi::kUnrecoveredReadError);
        return false;
    }
    bool data_as_audio = request.setup.profile.data_as_audio != DataAsAudio::refuse &&
                         expected == static_cast<int>(SectorType::cdda);
    if (!matches(expected, sector.type) && !data_as_audio) {
        set_check_condition(reply, scsi::kIllegalModeForThisTrack);
        return false;
    }
    audio = sector.type == SectorType::cdda || data_as_audio;
    // Audio the drive finds where it is, shifted by its offset; an audio
    // sector with none is as read already.
    bool shifted = request.setup.profile.read_offset != 0 || sector.type != SectorType::cdda;
    if (audio && shifted && !pick_up_audio(request, at, sector)) {
        set_check_condition(reply, scsi::kUnrecoveredReadError);
        return false;
    }
    return true;
}

// Appends the C2 error field of `length` bytes (0, 294 or 296): the 296
// bytes hold the block error byte (the OR of the pointers) and a pad byte
// too, before or after the pointers as the profile says.
std::uint32_t put_c2(const C2Bits& bits, std::uint32_t length, bool block_error_first,
                     std::uint8_t* out) {
    if (length == 0) return 0;
    std::uint8_t* pointers = out;
    if (length == kC2AndBlockError) {
        std::uint8_t any = 0;
        for (std::uint8_t b : bits) any |= b;
        std::uint8_t* block_error = out + (block_error_first ? 0 : kC2Size);
        if (block_error_first) pointers += 2;
        block_error[0] = any;
        block_error[1] = 0;
    }
    std::memcpy(pointers, bits.data(), kC2Size);
    return length;
}

// The blocks a READ CD returns, until the end or an error.
// `done` counts the sectors read, for the time they take.
void read_blocks(const Request& request, scsi::Outcome& reply, const Blocks& extent, int expected,
                 std::uint8_t flags, std::uint32_t c2_length, std::uint8_t subchannel,
                 std::int64_t& done, std::int64_t& delay_ms) {
    auto room = static_cast<std::uint32_t>(request.data_in.size());
    PickedUp sector;
    std::uint8_t block[kLargestBlock];
    bool zeros_past = request.setup.profile.past_reach == PastReach::zeros;
    bool empty_blocks = false;
    for (std::int64_t n = 0; n < extent.count; ++n) {
        std::int64_t wanted = extent.first + n;
        if (past_what_fits(request, reply, wanted, empty_blocks)) break;
        done = n + 1;
        std::uint32_t begin = 0, end = 0, length = 0;
        if (zeros_past && !within_reach(request, wanted)) {
            main_range(flags, SectorType::cdda, begin, end);
            length = end - begin;
            std::memset(block, 0, length + c2_length);
            length += c2_length;
            length += put_subchannel(kZeros, subchannel, block + length);
        } else {
            bool audio = false;
            std::int32_t at = 0;
            if (!serve_sector(request, reply, wanted, expected, sector, audio, at, delay_ms))
                return;
            if (!main_range(flags, audio ? SectorType::cdda : sector.type, begin, end)) {
                set_check_condition(reply, scsi::kInvalidFieldInCdb);
                return;
            }
            length = end - begin;
            std::memcpy(block, sector.bytes + begin, length);
            length += put_c2(sector.c2, c2_length, request.setup.profile.block_error_first,
                             block + length);
            std::uint8_t raw[cd::kSubchannelBlockSize];
            if (subchannel != scsi::subchannel::kNone && !pick_up_subchannel(request, at, raw)) {
                set_check_condition(reply, scsi::kUnrecoveredReadError);
                return;
            }
            length += put_subchannel(raw, subchannel, block + length);
            request.state.position = at;
        }
        empty_blocks = length == 0;
        if (reply.transferred >= room) continue;  // checked to the end, as a drive does
        std::uint32_t part = std::min(length, room - reply.transferred);
        std::memcpy(request.data_in.data() + reply.transferred, block, part);
        reply.transferred += part;
    }
}

}  // namespace

void read_cd(const Request& request, scsi::Outcome& reply) {
    const std::uint8_t* cdb = request.cdb;
    int expected = (cdb[1] >> 2) & 7;
    std::uint8_t flags = cdb[9];
    int c2 = (flags >> 1) & 3;
    std::uint8_t subchannel = cdb[10] & 7;
    bool known_subchannel = subchannel == scsi::subchannel::kNone ||
                            subchannel == scsi::subchannel::kRawPW ||
                            subchannel == scsi::subchannel::kFormattedQ ||
                            subchannel == scsi::subchannel::kDeinterleavedRW;
    Blocks extent;
    if (expected > kLastDefinedType || c2 == 3 || !known_subchannel || !extent_of(cdb, extent) ||
        !supported(request.setup.profile, c2, subchannel)) {
        set_check_condition(reply, scsi::kInvalidFieldInCdb);
        return;
    }
    if (extent.count == 0) return;
    if (!extent_readable(request, reply, extent)) return;
    std::uint32_t c2_length = c2 == 1 ? kC2ErrorFlags : c2 == 2 ? kC2AndBlockError : 0;
    std::int64_t done = 0, delay_ms = 0;
    read_blocks(request, reply, extent, expected, flags, c2_length, subchannel, done, delay_ms);
    pace(request, done, delay_ms);
}

// READ CDDA, of a drive whose profile has it (drive.cpp's table): bytes 2-5 the LBA, 6-9 the number
// of sectors, 10 the sub-code: 0 the 2352 bytes of audio, 1 with 16 bytes of Q (its 10 bytes
// without the CRC, then zeros), 2 with the raw P-W block, 3 the raw P-W block alone.
void read_cdda(const Request& request, scsi::Outcome& reply) {
    const std::uint8_t* cdb = request.cdb;
    Blocks extent{static_cast<std::int32_t>(cdkit::get_be32(cdb + 2)), cdkit::get_be32(cdb + 6)};
    std::uint8_t code = cdb[10];
    if (code > 3) {
        set_check_condition(reply, scsi::kInvalidFieldInCdb);
        return;
    }
    if (extent.count == 0) return;
    if (!extent_readable(request, reply, extent)) return;
    auto room = static_cast<std::uint32_t>(request.data_in.size());
    PickedUp sector;
    std::uint8_t block[cd::kSectorSize + cd::kSubchannelBlockSize];
    std::int64_t delay_ms = 0;
    bool zeros_past = request.setup.profile.past_reach == PastReach::zeros;
    constexpr int kAudio = static_cast<int>(SectorType::cdda);
    std::int64_t done = 0;
    for (std::int64_t n = 0; n < extent.count; ++n) {
        std::int64_t wanted = extent.first + n;
        if (past_what_fits(request, reply, wanted, false)) break;
        done = n + 1;
        std::uint8_t raw[cd::kSubchannelBlockSize] = {};
        if (zeros_past && !within_reach(request, wanted)) {
            std::memset(sector.bytes, 0, sizeof sector.bytes);
        } else {
            bool audio = false;
            std::int32_t at = 0;
            if (!serve_sector(request, reply, wanted, kAudio, sector, audio, at, delay_ms)) break;
            if (code != 0 && !pick_up_subchannel(request, at, raw)) {
                set_check_condition(reply, scsi::kUnrecoveredReadError);
                break;
            }
            request.state.position = at;
        }
        std::uint32_t length = 0;
        if (code != 3) {
            std::memcpy(block, sector.bytes, cd::kSectorSize);
            length = cd::kSectorSize;
        }
        if (code == 1) {
            cd::ChannelTable channels = cd::deinterleave(raw);
            std::memset(block + length, 0, kFormattedQ);
            std::memcpy(block + length, channels[cd::kQ].data(), kQWithoutCrc);
            length += kFormattedQ;
        } else if (code >= 2) {
            std::memcpy(block + length, raw, sizeof raw);
            length += sizeof raw;
        }
        if (reply.transferred >= room) continue;
        std::uint32_t part = std::min(length, room - reply.transferred);
        std::memcpy(request.data_in.data() + reply.transferred, block, part);
        reply.transferred += part;
    }
    pace(request, done, delay_ms);
}

}  // namespace vdrive
