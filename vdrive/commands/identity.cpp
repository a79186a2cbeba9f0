// What the drive is: TEST UNIT READY and INQUIRY.
#include <cstring>

#include "common/byte_order.h"
#include "vdrive/commands.h"

namespace vdrive {

namespace {
constexpr std::uint32_t kInquiryLength = 36;
}  // namespace

void test_unit_ready(const Request&, Reply&) {}

void inquiry(const Request& request, Reply& reply) {
    const std::uint8_t* cdb = request.cdb;
    bool vital_product_data = cdb[1] & 0x01;
    if (vital_product_data || cdb[2] != 0) {
        set_check_condition(reply, scsi::kInvalidFieldInCdb);
        return;
    }
    std::uint8_t answer[kInquiryLength] = {};
    answer[0] = 0x05;  // peripheral device type: CD/DVD
    answer[1] = 0x80;  // removable medium
    answer[2] = 0x00;  // no standard claimed: it answers only the commands it knows
    answer[3] = 0x02;  // response data format
    answer[4] = kInquiryLength - 5;
    std::memcpy(answer + 8, kVendor, 8);
    std::memcpy(answer + 16, kProduct, 16);
    std::memcpy(answer + 32, kRevision, 4);
    give(request, reply, answer, kInquiryLength, cdkit::get_be16(cdb + 3));
}

}  // namespace vdrive
