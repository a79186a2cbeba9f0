#include "vdrive/drive.h"

#include <algorithm>
#include <cstring>

#include "scsi/commands.h"
#include "vdrive/commands.h"

namespace vdrive {

namespace {

// Which way each command moves its data.
using Data = scsi::Direction;

// Whether a drive set up so has the command at all.
using Offered = bool (*)(const DriveSetup& setup);

struct Entry {
    std::uint8_t opcode;
    Handler handler;
    Data data;
    bool needs_medium;          // refused while the tray is open
    bool reports_attention;     // ends with a pending unit attention instead
    Offered offered = nullptr;  // none: every drive has it
};

// Commands only some drives have: the neutral drive knows neither.
bool caps_speed(const DriveSetup& setup) {
    return setup.profile.speed_cap != 0;
}
bool reads_cdda(const DriveSetup& setup) {
    return setup.profile.read_cdda;
}

// INQUIRY, REQUEST SENSE, GET CONFIGURATION and GET EVENT STATUS
// NOTIFICATION answer whatever the drive's state, as hosts ask them to learn
// that state.
constexpr Entry kCommands[] = {
    {scsi::op::kTestUnitReady, test_unit_ready, Data::none, true, true},
    {scsi::op::kRequestSense, request_sense, Data::in, false, false},
    {scsi::op::kInquiry, inquiry, Data::in, false, false},
    {scsi::op::kModeSelect6, mode_select_6, Data::out, false, true},
    {scsi::op::kModeSense6, mode_sense_6, Data::in, false, true},
    {scsi::op::kStartStopUnit, start_stop_unit, Data::none, false, true},
    {scsi::op::kPreventAllowMediumRemoval, prevent_allow, Data::none, false, true},
    {scsi::op::kReadCapacity, read_capacity, Data::in, true, true},
    {scsi::op::kRead10, read_10, Data::in, true, true},
    {scsi::op::kSeek10, seek_10, Data::none, true, true},
    {scsi::op::kReadSubChannel, read_sub_channel, Data::in, true, true},
    {scsi::op::kReadToc, read_toc, Data::in, true, true},
    {scsi::op::kGetConfiguration, get_configuration, Data::in, false, false},
    {scsi::op::kGetEventStatusNotification, get_event_status, Data::in, false, false},
    {scsi::op::kReadDiscInformation, read_disc_information, Data::in, true, true},
    {scsi::op::kReadTrackInformation, read_track_information, Data::in, true, true},
    {scsi::op::kModeSelect10, mode_select_10, Data::out, false, true},
    {scsi::op::kModeSense10, mode_sense_10, Data::in, false, true},
    {scsi::op::kRead12, read_12, Data::in, true, true},
    {scsi::op::kGetPerformance, get_performance, Data::in, false, true, caps_speed},
    {scsi::op::kSetStreaming, accept, Data::out, false, true},
    {scsi::op::kReadCdMsf, read_cd, Data::in, true, true},
    {scsi::op::kSetCdSpeed, set_cd_speed, Data::none, false, true},
    {scsi::op::kMechanismStatus, mechanism_status, Data::in, false, false},
    {scsi::op::kReadCd, read_cd, Data::in, true, true},
    {scsi::op::kReadCdda, read_cdda, Data::in, true, true, reads_cdda},
};

const Entry* find_command(std::uint8_t opcode) {
    for (const Entry& entry : kCommands)
        if (entry.opcode == opcode) return &entry;
    return nullptr;
}

}  // namespace

scsi::Direction data_phase(std::uint8_t opcode) {
    const Entry* entry = find_command(opcode);
    return entry == nullptr ? scsi::Direction::none : entry->data;
}

Drive::Drive(std::shared_ptr<const Disc> disc, std::string serial, DriveSetup setup)
    : disc_(std::move(disc)), setup_(std::move(setup)) {
    if (!setup_.clock) setup_.clock = &system_clock();
    state_.error_recovery = kDefaultErrorRecovery;
    state_.serial = std::move(serial);
    state_.read_speed = setup_.profile.speed_cap;
}

scsi::Outcome Drive::execute(const scsi::Command& command) {
    std::uint8_t cdb[scsi::kLongestCdb] = {};
    if (!command.cdb.empty())
        std::memcpy(cdb, command.cdb.data(), std::min(command.cdb.size(), sizeof cdb));
    scsi::Outcome reply = scsi::good();
    const Entry* entry = find_command(cdb[0]);
    if (entry != nullptr && entry->offered != nullptr && !entry->offered(setup_)) entry = nullptr;
    if (entry == nullptr) {
        set_check_condition(reply, scsi::kInvalidOperationCode);
    } else if (entry->reports_attention && state_.unit_attention) {
        state_.unit_attention = false;
        set_check_condition(reply, scsi::kMediumMayHaveChanged);
    } else if (entry->needs_medium && state_.tray_open) {
        set_check_condition(reply, scsi::kMediumNotPresentTrayOpen);
    } else {
        Request request{*disc_, state_, setup_, cdb, command.data_in, command.data_out};
        if (entry->data != Data::in) request.data_in = {};
        if (entry->data != Data::out) request.data_out = {};
        entry->handler(request, reply);
        // Offered data it does not take, a command fails on the bus, with
        // no status.
        if (!command.data_out.empty() && entry->data != Data::out &&
            reply.status == scsi::kStatusGood)
            reply.delivered = false;
    }
    if (reply.status == scsi::kStatusCheckCondition && cdb[0] != scsi::op::kRequestSense) {
        state_.has_sense = true;
        state_.sense = scsi::sense_code_of(reply.sense.data());
    } else if (reply.status == scsi::kStatusGood && cdb[0] != scsi::op::kRequestSense) {
        state_.has_sense = false;
    }
    return reply;
}

scsi::Outcome Drive::execute(const std::uint8_t* cdb, std::size_t cdb_length, std::uint8_t* data,
                             std::uint32_t data_length) {
    scsi::Command command;
    if (cdb != nullptr) command.cdb = {cdb, cdb_length};
    if (data != nullptr && data_length > 0) {
        command.direction = scsi::Direction::in;
        command.data_in = {data, data_length};
    }
    return execute(command);
}

bool Drive::eject() {
    if (state_.locked) return false;
    state_.tray_open = true;
    return true;
}

bool Drive::load() {
    if (state_.tray_open) {
        state_.unit_attention = true;
        state_.new_medium_event = true;
    }
    state_.tray_open = false;
    return true;
}

}  // namespace vdrive
