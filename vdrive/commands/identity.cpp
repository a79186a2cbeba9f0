// What the drive is and what it can do: TEST UNIT READY, REQUEST SENSE,
// INQUIRY with its vital product data, GET CONFIGURATION; SET CD SPEED and
// SET STREAMING, which an image drive accepts and has nothing to do for.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/byte_order.h"
#include "vdrive/commands.h"

namespace vdrive {

namespace {

constexpr std::uint32_t kInquiryLength = 36;
constexpr std::uint8_t kVersionSpc3 = 0x05;  // the command set it claims: SPC-3 and MMC-5
constexpr std::uint8_t kPageSupported = 0x00;
constexpr std::uint8_t kPageSerial = 0x80;

constexpr std::uint16_t kProfileCdRom = 0x0008;

// One feature descriptor: code, version with the persistent and current bits,
// and its data.
void add_feature(std::vector<std::uint8_t>& out, std::uint16_t code, std::uint8_t version,
                 bool persistent, std::vector<std::uint8_t> data) {
    out.push_back(static_cast<std::uint8_t>(code >> 8));
    out.push_back(static_cast<std::uint8_t>(code));
    out.push_back(static_cast<std::uint8_t>(version << 2 | (persistent ? 0x02 : 0) | 0x01));
    out.push_back(static_cast<std::uint8_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

struct Feature {
    std::uint16_t code;
    std::uint8_t version;
    bool persistent;
    std::vector<std::uint8_t> data;
};

// INQUIRY's text fields: ASCII, blanks after.
void put_padded(const std::string& text, std::size_t width, std::uint8_t* out) {
    std::memset(out, ' ', width);
    std::memcpy(out, text.data(), std::min(text.size(), width));
}

// Every feature is current: the drive has one profile, and its disc is in
// it whenever it can be read.
std::vector<Feature> features(const Disc& disc, const Profile& profile) {
    bool cd_text = !disc.image.cd_text.empty();
    bool c2 = profile.c2_294 || profile.c2_296;
    return {
        // Profile list: CD-ROM, current.
        {0x0000, 0, true, {0x00, 0x08, 0x01, 0x00}},
        // Core: ATAPI, INQUIRY 2 and device busy events.
        {0x0001, 1, true, {0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00, 0x00}},
        // Morphing: operational change events, polled.
        {0x0002, 1, true, {0x02, 0x00, 0x00, 0x00}},
        // Removable medium: a tray that ejects and locks.
        {0x0003, 0, true, {0x29, 0x00, 0x00, 0x00}},
        // Random readable: 2048-byte blocks, one at a time.
        {0x0010, 0, false, {0x00, 0x00, 0x08, 0x00, 0x00, 0x01, 0x00, 0x00}},
        // CD read: C2 error pointers, CD-Text where the disc has it.
        {0x001E,
         1,
         false,
         {static_cast<std::uint8_t>((c2 ? 0x02 : 0) | (cd_text ? 0x01 : 0)), 0, 0, 0}},
        // Power management.
        {0x0100, 0, true, {}},
    };
}

}  // namespace

void test_unit_ready(const Request&, scsi::Outcome&) {}

void request_sense(const Request& request, scsi::Outcome& reply) {
    std::uint8_t sense[scsi::kFixedSenseSize];
    scsi::SenseCode code{};
    if (request.state.unit_attention) {
        code = scsi::kMediumMayHaveChanged;
        request.state.unit_attention = false;
    } else if (request.state.has_sense) {
        code = request.state.sense;
    } else if (request.state.tray_open) {
        code = scsi::kMediumNotPresentTrayOpen;
    }
    request.state.has_sense = false;
    scsi::put_fixed_sense(code, sense);
    give(request, reply, sense, sizeof sense, request.cdb[4]);
}

void inquiry(const Request& request, scsi::Outcome& reply) {
    const std::uint8_t* cdb = request.cdb;
    std::uint32_t allocation = cdkit::get_be16(cdb + 3);
    bool vital_product_data = cdb[1] & 0x01;
    if (!vital_product_data) {
        if (cdb[2] != 0) {
            set_check_condition(reply, scsi::kInvalidFieldInCdb);
            return;
        }
        std::uint8_t answer[kInquiryLength] = {};
        answer[0] = 0x05;  // peripheral device type: CD/DVD
        answer[1] = 0x80;  // removable medium
        answer[2] = kVersionSpc3;
        answer[3] = 0x02;  // response data format
        answer[4] = kInquiryLength - 5;
        const Profile& profile = request.setup.profile;
        put_padded(profile.vendor, 8, answer + 8);
        put_padded(profile.product, 16, answer + 16);
        put_padded(profile.revision, 4, answer + 32);
        give(request, reply, answer, kInquiryLength, allocation);
        return;
    }
    std::vector<std::uint8_t> page = {0x05, cdb[2], 0x00, 0x00};
    if (cdb[2] == kPageSupported) {
        page.insert(page.end(), {kPageSupported, kPageSerial});
    } else if (cdb[2] == kPageSerial) {
        page.insert(page.end(), request.state.serial.begin(), request.state.serial.end());
    } else {
        set_check_condition(reply, scsi::kInvalidFieldInCdb);
        return;
    }
    page[3] = static_cast<std::uint8_t>(page.size() - 4);
    give(request, reply, page.data(), static_cast<std::uint32_t>(page.size()), allocation);
}

void get_configuration(const Request& request, scsi::Outcome& reply) {
    const std::uint8_t* cdb = request.cdb;
    int requested_type = cdb[1] & 0x03;
    std::uint16_t starting = static_cast<std::uint16_t>(cdkit::get_be16(cdb + 2));
    if (requested_type == 3) {
        set_check_condition(reply, scsi::kInvalidFieldInCdb);
        return;
    }
    std::vector<std::uint8_t> answer(8, 0);
    answer[6] = static_cast<std::uint8_t>(kProfileCdRom >> 8);
    answer[7] = static_cast<std::uint8_t>(kProfileCdRom);
    for (const Feature& feature : features(request.disc, request.setup.profile)) {
        bool wanted = requested_type == 2 ? feature.code == starting : feature.code >= starting;
        if (wanted)
            add_feature(answer, feature.code, feature.version, feature.persistent, feature.data);
    }
    cdkit::put_be32(answer.data(), static_cast<std::uint32_t>(answer.size() - 4));
    give(request, reply, answer.data(), static_cast<std::uint32_t>(answer.size()),
         cdkit::get_be16(cdb + 7));
}

void accept(const Request&, scsi::Outcome&) {}

// Bytes 2-3: the read speed asked for, kilobytes a second; FFFFh for the
// most. Under a cap the drive reads at the speed asked for, the cap at most;
// without one there is nothing to do.
void set_cd_speed(const Request& request, scsi::Outcome&) {
    std::uint16_t cap = request.setup.profile.speed_cap;
    if (cap == 0) return;
    auto asked = static_cast<std::uint16_t>(cdkit::get_be16(request.cdb + 2));
    request.state.read_speed = asked == 0 ? cap : std::min(asked, cap);
}

// Only a drive with a speed cap has it (drive.cpp's table). Type 00h
// (performance) alone: one descriptor for the whole disc at the selected
// read speed.
void get_performance(const Request& request, scsi::Outcome& reply) {
    const std::uint8_t* cdb = request.cdb;
    constexpr std::uint8_t kWriteBit = 0x04;
    if (cdb[10] != 0 || (cdb[1] & kWriteBit)) {
        set_check_condition(reply, scsi::kInvalidFieldInCdb);
        return;
    }
    std::uint32_t descriptors = cdkit::get_be16(cdb + 8);
    std::uint8_t answer[24] = {};
    cdkit::put_be32(answer, sizeof answer - 4);
    std::uint32_t last = static_cast<std::uint32_t>(std::max(request.disc.image.sectors - 1, 0));
    cdkit::put_be32(answer + 8, 0);
    cdkit::put_be32(answer + 12, request.state.read_speed);
    cdkit::put_be32(answer + 16, last);
    cdkit::put_be32(answer + 20, request.state.read_speed);
    give(request, reply, answer, sizeof answer, 8 + 16 * std::min<std::uint32_t>(descriptors, 1));
}

}  // namespace vdrive
