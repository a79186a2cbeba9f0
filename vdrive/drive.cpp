#include "vdrive/drive.h"

#include <algorithm>
#include <cstring>

#include "scsi/commands.h"
#include "vdrive/commands.h"

namespace vdrive {

namespace {

struct Entry {
    std::uint8_t opcode;
    Handler handler;
    bool needs_medium;  // refused while the tray is open
};

constexpr Entry kCommands[] = {
    {scsi::op::kTestUnitReady, test_unit_ready, true},
    {scsi::op::kInquiry, inquiry, false},
    {scsi::op::kReadCapacity, read_capacity, true},
    {scsi::op::kRead10, read_10, true},
    {scsi::op::kReadToc, read_toc, true},
    {scsi::op::kReadCd, read_cd, true},
    {scsi::op::kReadCdMsf, read_cd, true},
};

const Entry* find_command(std::uint8_t opcode) {
    for (const Entry& entry : kCommands)
        if (entry.opcode == opcode) return &entry;
    return nullptr;
}

}  // namespace

void give(const Request& request, Reply& reply, const std::uint8_t* bytes, std::uint32_t length,
          std::uint32_t allocation_length) {
    auto room = static_cast<std::uint32_t>(request.data_in.size());
    reply.transferred = std::min({length, room, allocation_length});
    if (reply.transferred) std::memcpy(request.data_in.data(), bytes, reply.transferred);
}

Drive::Drive(std::shared_ptr<const Disc> disc) : disc_(std::move(disc)) {}

Reply Drive::execute(const Command& command) {
    std::uint8_t cdb[scsi::kLongestCdb] = {};
    if (command.cdb) std::memcpy(cdb, command.cdb, std::min(command.cdb_length, sizeof cdb));
    Reply reply;
    const Entry* entry = find_command(cdb[0]);
    if (entry == nullptr) {
        set_check_condition(reply, scsi::kInvalidOperationCode);
        return reply;
    }
    // INQUIRY answers whatever the drive's state; the rest report a medium
    // change once, then find the tray as it is.
    if (entry->needs_medium && state_.unit_attention) {
        state_.unit_attention = false;
        set_check_condition(reply, scsi::kMediumMayHaveChanged);
        return reply;
    }
    if (entry->needs_medium && state_.tray_open) {
        set_check_condition(reply, scsi::kMediumNotPresentTrayOpen);
        return reply;
    }
    Request request{*disc_, state_, cdb, command.data_in, command.data_out};
    entry->handler(request, reply);
    // None of these commands takes data from the host: offered some, the
    // command fails on the bus, with no status.
    if (!command.data_out.empty() && reply.status == scsi::kStatusGood) reply.delivered = false;
    return reply;
}

Reply Drive::execute(const std::uint8_t* cdb, std::size_t cdb_length, std::uint8_t* data,
                     std::uint32_t data_length) {
    return execute(Command{cdb, cdb_length, {data, data ? data_length : 0}, {}});
}

bool Drive::eject() {
    if (state_.locked) return false;
    state_.tray_open = true;
    return true;
}

bool Drive::load() {
    if (state_.tray_open) state_.unit_attention = true;
    state_.tray_open = false;
    return true;
}

}  // namespace vdrive
