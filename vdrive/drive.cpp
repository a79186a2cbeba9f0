#include "vdrive/drive.h"

#include <algorithm>
#include <cstring>

#include "common/address.h"
#include "vdrive/big_endian.h"
#include "vdrive/read_cd.h"

namespace vdrive {

namespace {

constexpr std::uint8_t kTestUnitReady = 0x00;
constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kReadCapacity = 0x25;
constexpr std::uint8_t kRead10 = 0x28;
constexpr std::uint8_t kReadToc = 0x43;
constexpr std::uint8_t kReadCdMsf = 0xB9;
constexpr std::uint8_t kReadCd = 0xBE;

constexpr std::size_t kLongestCdb = 16;
constexpr std::uint32_t kInquiryLength = 36;
constexpr std::uint32_t kBlockLength = 2048;

// Track 1 is a data track: ADR 1 (position), control 4 (data, copy prohibited).
constexpr std::uint8_t kAdrControlData = 0x14;
constexpr std::uint8_t kLeadOut = 0xAA;
constexpr std::uint8_t kTocFormatTracks = 0;

// Copies a whole reply, cut to the buffer and the host's allocation length.
void give(Reply& reply, const std::uint8_t* bytes, std::uint32_t length, std::uint8_t* data,
          std::uint32_t data_length, std::uint32_t allocation_length) {
    reply.transferred = std::min({length, data_length, allocation_length});
    if (reply.transferred) std::memcpy(data, bytes, reply.transferred);
}

void inquiry(const std::uint8_t* cdb, std::uint8_t* data, std::uint32_t data_length, Reply& reply) {
    bool vital_product_data = cdb[1] & 0x01;
    if (vital_product_data || cdb[2] != 0) {
        set_check_condition(reply, kInvalidFieldInCdb);
        return;
    }
    std::uint8_t answer[kInquiryLength] = {};
    answer[0] = 0x05;  // peripheral device type: CD/DVD
    answer[1] = 0x80;  // removable medium
    answer[2] = 0x00;  // no standard claimed: it answers only the commands above
    answer[3] = 0x02;  // response data format
    answer[4] = kInquiryLength - 5;
    std::memcpy(answer + 8, kVendor, 8);
    std::memcpy(answer + 16, kProduct, 16);
    std::memcpy(answer + 32, kRevision, 4);
    give(reply, answer, kInquiryLength, data, data_length, get_be16(cdb + 3));
}

void read_capacity(const Disc& disc, std::uint8_t* data, std::uint32_t data_length, Reply& reply) {
    std::uint8_t answer[8];
    put_be32(answer, static_cast<std::uint32_t>(disc.image.sectors - 1));
    put_be32(answer + 4, kBlockLength);
    give(reply, answer, sizeof answer, data, data_length, sizeof answer);
}

void put_toc_address(std::int32_t lba, bool msf, std::uint8_t* out) {
    if (!msf) {
        put_be32(out, static_cast<std::uint32_t>(lba));
        return;
    }
    cdkit::Msf address = cdkit::lba_to_msf(lba);
    out[0] = 0;
    out[1] = static_cast<std::uint8_t>(address.m);
    out[2] = static_cast<std::uint8_t>(address.s);
    out[3] = static_cast<std::uint8_t>(address.f);
}

void read_toc(const Disc& disc, const std::uint8_t* cdb, std::uint8_t* data,
              std::uint32_t data_length, Reply& reply) {
    bool msf = cdb[1] & 0x02;
    int format = cdb[2] & 0x0F;
    if (format == 0) format = cdb[9] >> 6;  // where older hosts put it
    std::uint8_t starting_track = cdb[6];
    if (format != kTocFormatTracks || (starting_track > 1 && starting_track != kLeadOut)) {
        set_check_condition(reply, kInvalidFieldInCdb);
        return;
    }
    std::uint8_t answer[4 + 2 * 8] = {};
    std::uint8_t* descriptor = answer + 4;
    if (starting_track != kLeadOut) {
        descriptor[1] = kAdrControlData;
        descriptor[2] = 1;
        put_toc_address(0, msf, descriptor + 4);
        descriptor += 8;
    }
    descriptor[1] = kAdrControlData;
    descriptor[2] = kLeadOut;
    put_toc_address(disc.image.sectors, msf, descriptor + 4);
    descriptor += 8;
    std::uint32_t length = static_cast<std::uint32_t>(descriptor - answer);
    put_be16(answer, length - 2);
    answer[2] = 1;  // first track
    answer[3] = 1;  // last track
    give(reply, answer, length, data, data_length, get_be16(cdb + 7));
}

void read_10(Disc& disc, const std::uint8_t* cdb, std::uint8_t* data, std::uint32_t data_length,
             Reply& reply) {
    std::int64_t first = get_be32(cdb + 2);
    std::int64_t count = get_be16(cdb + 7);
    if (first + count > disc.image.sectors) {
        set_check_condition(reply, kLbaOutOfRange);
        return;
    }
    std::uint8_t user_data[kBlockLength];
    for (std::int64_t n = 0; n < count && reply.transferred < data_length; ++n) {
        if (!read_user_data(disc, static_cast<std::int32_t>(first + n), user_data)) {
            set_check_condition(reply, kUnrecoveredReadError);
            return;
        }
        std::uint32_t length = std::min(kBlockLength, data_length - reply.transferred);
        std::memcpy(data + reply.transferred, user_data, length);
        reply.transferred += length;
    }
}

}  // namespace

Reply execute(Disc& disc, const std::uint8_t* cdb, std::size_t cdb_length, std::uint8_t* data,
              std::uint32_t data_length) {
    std::uint8_t block[kLongestCdb] = {};
    std::memcpy(block, cdb, std::min(cdb_length, kLongestCdb));
    Reply reply;
    switch (block[0]) {
        case kTestUnitReady:
            break;
        case kInquiry:
            inquiry(block, data, data_length, reply);
            break;
        case kReadCapacity:
            read_capacity(disc, data, data_length, reply);
            break;
        case kRead10:
            read_10(disc, block, data, data_length, reply);
            break;
        case kReadToc:
            read_toc(disc, block, data, data_length, reply);
            break;
        case kReadCd:
        case kReadCdMsf:
            read_cd(disc, block, data, data_length, reply);
            break;
        default:
            set_check_condition(reply, kInvalidOperationCode);
            break;
    }
    return reply;
}

}  // namespace vdrive
