// The table of contents: READ TOC.
#include "common/address.h"
#include "common/byte_order.h"
#include "vdrive/commands.h"

namespace vdrive {

namespace {

constexpr std::uint8_t kAdrPosition = 0x10;
constexpr std::uint8_t kLeadOut = 0xAA;
constexpr std::uint8_t kTocFormatTracks = 0;
constexpr std::size_t kDescriptorLength = 8;
constexpr std::size_t kMostTracks = 99;

void put_toc_address(std::int32_t lba, bool msf, std::uint8_t* out) {
    if (!msf) {
        cdkit::put_be32(out, static_cast<std::uint32_t>(lba));
        return;
    }
    cdkit::Msf address = cdkit::lba_to_msf(lba);
    out[0] = 0;
    out[1] = static_cast<std::uint8_t>(address.m);
    out[2] = static_cast<std::uint8_t>(address.s);
    out[3] = static_cast<std::uint8_t>(address.f);
}

std::uint8_t* put_descriptor(std::uint8_t* at, std::uint8_t control, std::uint8_t number,
                             std::int32_t lba, bool msf) {
    at[1] = static_cast<std::uint8_t>(kAdrPosition | control);
    at[2] = number;
    put_toc_address(lba, msf, at + 4);
    return at + kDescriptorLength;
}

}  // namespace

void read_toc(const Request& request, Reply& reply) {
    const std::uint8_t* cdb = request.cdb;
    const Image& image = request.disc.image;
    bool msf = cdb[1] & 0x02;
    int format = cdb[2] & 0x0F;
    if (format == 0) format = cdb[9] >> 6;  // where older hosts put it
    std::uint8_t starting_track = cdb[6];
    const Track& first = image.tracks.front();
    const Track& last = image.tracks.back();
    if (format != kTocFormatTracks ||
        (starting_track > last.number && starting_track != kLeadOut)) {
        set_check_condition(reply, scsi::kInvalidFieldInCdb);
        return;
    }
    std::uint8_t answer[4 + (kMostTracks + 1) * kDescriptorLength] = {};
    std::uint8_t* descriptor = answer + 4;
    if (starting_track != kLeadOut) {
        for (const Track& track : image.tracks) {
            if (track.number < starting_track) continue;
            descriptor = put_descriptor(descriptor, track.control,
                                        static_cast<std::uint8_t>(track.number), track.first, msf);
        }
    }
    // The lead-out takes the control bits of the last track.
    descriptor = put_descriptor(descriptor, last.control, kLeadOut, image.sectors, msf);
    auto length = static_cast<std::uint32_t>(descriptor - answer);
    cdkit::put_be16(answer, length - 2);
    answer[2] = static_cast<std::uint8_t>(first.number);
    answer[3] = static_cast<std::uint8_t>(last.number);
    give(request, reply, answer, length, cdkit::get_be16(cdb + 7));
}

}  // namespace vdrive
