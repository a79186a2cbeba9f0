// Raw sectors with the parts the host selects: READ CD and READ CD MSF.
#include <algorithm>
#include <cstring>

#include "cd/sector.h"
#include "cd/subchannel.h"
#include "common/address.h"
#include "common/byte_order.h"
#include "scsi/commands.h"
#include "vdrive/commands.h"

namespace vdrive {

namespace {

// Byte 9.
constexpr std::uint8_t kMainChannel = 0xF8;
constexpr std::uint8_t kSync = 0x80;
constexpr std::uint8_t kHeader = 0x20;  // header codes 01 and 11; 10 is the Mode 2 subheader
constexpr std::uint8_t kUserData = 0x10;
constexpr std::uint8_t kEdcEcc = 0x08;
constexpr std::uint32_t kC2ErrorFlags = 294;     // one bit per byte of the sector
constexpr std::uint32_t kC2AndBlockError = 296;  // and the block error byte with a pad byte

// Byte 1, bits 2 to 4.
constexpr int kAnyType = 0;
constexpr int kModeOneType = 2;
constexpr int kLastDefinedType = 5;

constexpr std::uint32_t kLargestBlock =
    cd::kSectorSize + kC2AndBlockError + cd::kSubchannelBlockSize;

// The parts byte 9 (main channel, error flags) and byte 10 (subchannel) ask for.
struct Selection {
    std::uint32_t main_begin = 0;  // byte range of the raw sector
    std::uint32_t main_end = 0;
    std::uint32_t c2_length = 0;  // error flags after the main channel
    bool raw_subchannel = false;  // 96 bytes of raw P-W after those
    std::uint32_t block_length() const {
        return main_end - main_begin + c2_length +
               (raw_subchannel ? static_cast<std::uint32_t>(cd::kSubchannelBlockSize) : 0);
    }
};

// The blocks the host asks for, as LBAs.
struct Extent {
    std::int64_t first;
    std::int64_t count;
};

bool extent_of(const std::uint8_t* cdb, Extent& extent) {
    if (cdb[0] == scsi::op::kReadCdMsf) {
        std::int32_t start = cdkit::msf_to_lba(cdb[3], cdb[4], cdb[5]);
        std::int32_t end = cdkit::msf_to_lba(cdb[6], cdb[7], cdb[8]);
        if (end < start) return false;
        extent = {start, static_cast<std::int64_t>(end) - start};
    } else {
        extent = {static_cast<std::int32_t>(cdkit::get_be32(cdb + 2)), cdkit::get_be24(cdb + 6)};
    }
    return true;
}

bool make_block(const Disc& disc, std::int32_t lba, const Selection& selection,
                std::uint8_t* block) {
    std::uint8_t* out = block;
    if (selection.main_end > selection.main_begin) {
        std::uint8_t sector[cd::kSectorSize];
        if (!read_raw_sector(disc, lba, sector)) return false;
        std::memcpy(out, sector + selection.main_begin, selection.main_end - selection.main_begin);
        out += selection.main_end - selection.main_begin;
    }
    // The image holds what the disc gave without error: no C2 flag is set.
    std::memset(out, 0, selection.c2_length);
    out += selection.c2_length;
    if (selection.raw_subchannel) return read_subchannel_block(disc, lba, out);
    return true;
}

// False for the combinations that a Mode 1 track cannot give contiguously
// (sync without header, EDC/ECC without user data), the reserved error-flag
// code, and subchannel forms other than none and raw P-W.
bool select_fields(std::uint8_t flags, std::uint8_t subchannel, Selection& selection) {
    selection = Selection{};
    bool sync = flags & kSync;
    bool header = flags & kHeader;
    bool user_data = flags & kUserData;
    bool edc_ecc = flags & kEdcEcc;
    if (sync && !header) return false;
    if (edc_ecc && !user_data) return false;
    if (flags & kMainChannel) {
        selection.main_begin = sync ? 0 : header ? cd::kHeaderOffset : cd::kUserDataOffset;
        selection.main_end = edc_ecc     ? cd::kSectorSize
                             : user_data ? cd::kEdcOffset
                                         : cd::kUserDataOffset;
    }
    switch ((flags >> 1) & 3) {
        case 0:
            break;
        case 1:
            selection.c2_length = kC2ErrorFlags;
            break;
        case 2:
            selection.c2_length = kC2AndBlockError;
            break;
        default:
            return false;
    }
    switch (subchannel & 7) {
        case scsi::subchannel::kNone:
            break;
        case scsi::subchannel::kRawPW:
            selection.raw_subchannel = true;
            break;
        default:
            return false;  // formatted Q and R-W are not offered
    }
    return true;
}

}  // namespace

void read_cd(const Request& request, Reply& reply) {
    const std::uint8_t* cdb = request.cdb;
    const Disc& disc = request.disc;
    auto room = static_cast<std::uint32_t>(request.data_in.size());
    int expected_type = (cdb[1] >> 2) & 7;
    Selection selection;
    Extent extent;
    if (expected_type > kLastDefinedType || !select_fields(cdb[9], cdb[10], selection) ||
        !extent_of(cdb, extent)) {
        set_check_condition(reply, scsi::kInvalidFieldInCdb);
        return;
    }
    if (extent.count == 0) return;
    if (extent.first < 0 || extent.first + extent.count > disc.image.sectors) {
        set_check_condition(reply, scsi::kLbaOutOfRange);
        return;
    }
    if (expected_type != kAnyType && expected_type != kModeOneType) {
        set_check_condition(reply, scsi::kIllegalModeForThisTrack);
        return;
    }
    std::uint32_t block_length = selection.block_length();
    if (block_length == 0) return;
    std::uint8_t block[kLargestBlock];
    for (std::int64_t n = 0; n < extent.count && reply.transferred < room; ++n) {
        if (!make_block(disc, static_cast<std::int32_t>(extent.first + n), selection, block)) {
            set_check_condition(reply, scsi::kUnrecoveredReadError);
            return;
        }
        std::uint32_t length = std::min(block_length, room - reply.transferred);
        std::memcpy(request.data_in.data() + reply.transferred, block, length);
        reply.transferred += length;
    }
}

}  // namespace vdrive
