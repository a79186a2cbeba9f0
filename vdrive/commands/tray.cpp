// The tray and the events around it: START STOP UNIT, PREVENT ALLOW MEDIUM
// REMOVAL, GET EVENT STATUS NOTIFICATION, MECHANISM STATUS.
#include <vector>

#include "common/byte_order.h"
#include "vdrive/commands.h"

namespace vdrive {

namespace {

constexpr std::uint8_t kLoadEject = 0x02;
constexpr std::uint8_t kStart = 0x01;
constexpr std::uint8_t kPolled = 0x01;
constexpr std::uint8_t kMediaClass = 4;
constexpr std::uint8_t kMediaClassBit = 1 << kMediaClass;
constexpr std::uint8_t kNoEventAvailable = 0x80;
constexpr std::uint8_t kNewMedia = 0x02;
constexpr std::uint8_t kMediaPresent = 0x02;
constexpr std::uint8_t kTrayOpen = 0x01;

}  // namespace

void start_stop_unit(const Request& request, scsi::Outcome& reply) {
    std::uint8_t action = request.cdb[4] & (kLoadEject | kStart);
    DriveState& state = request.state;
    if (action == kLoadEject) {
        if (state.locked) {
            set_check_condition(reply, scsi::kMediumRemovalPrevented);
            return;
        }
        state.tray_open = true;
    } else if (action == (kLoadEject | kStart)) {
        if (state.tray_open) {
            state.unit_attention = true;
            state.new_medium_event = true;
        }
        state.tray_open = false;
    }
    // Spinning up or down: an image has nothing to spin.
}

void prevent_allow(const Request& request, scsi::Outcome&) {
    request.state.locked = request.cdb[4] & 0x01;
}

void get_event_status(const Request& request, scsi::Outcome& reply) {
    const std::uint8_t* cdb = request.cdb;
    if (!(cdb[1] & kPolled)) {
        set_check_condition(reply, scsi::kInvalidFieldInCdb);
        return;
    }
    std::vector<std::uint8_t> answer = {0, 2, kNoEventAvailable, kMediaClassBit};
    if (cdb[4] & kMediaClassBit) {
        DriveState& state = request.state;
        std::uint8_t event = state.new_medium_event ? kNewMedia : 0;
        state.new_medium_event = false;
        std::uint8_t status = state.tray_open ? kTrayOpen : kMediaPresent;
        answer = {0, 6, kMediaClass, kMediaClassBit, event, status, 0, 0};
    }
    give(request, reply, answer.data(), static_cast<std::uint32_t>(answer.size()),
         cdkit::get_be16(cdb + 7));
}

void mechanism_status(const Request& request, scsi::Outcome& reply) {
    std::uint8_t answer[8] = {};
    if (request.state.tray_open) answer[1] = 0x10;  // door open
    std::int32_t at = request.state.position;
    answer[2] = static_cast<std::uint8_t>(at >> 16);
    answer[3] = static_cast<std::uint8_t>(at >> 8);
    answer[4] = static_cast<std::uint8_t>(at);
    give(request, reply, answer, sizeof answer, cdkit::get_be16(request.cdb + 8));
}

}  // namespace vdrive
