#include "aspi/double/fake_aspi.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "scsi/commands.h"
#include "scsi/sense.h"

namespace aspi {

namespace {

// The library whose entry points are bound; they are plain functions, as in
// a real library, so they find it here.
FakeAspi* installed = nullptr;

std::uint32_t send_aspi32_command(void* srb) {
    return installed ? installed->send(srb) : SS_INVALID_SRB;
}

std::uint32_t get_aspi32_support_info() {
    return installed ? installed->get_support_info() : 0;
}

void copy_out(const std::vector<std::uint8_t>& from, void* to, std::size_t room) {
    std::size_t n = std::min(from.size(), room);
    if (n > 0) std::memcpy(to, from.data(), n);
}

}  // namespace

FakeAspi::FakeAspi(platform::FakePlatform& os, int adapters)
    : library(os.add_library(kLibraryName)), os_(os) {
    support_info = adapters > 0
                       ? (std::uint32_t{SS_COMP} << 8) | static_cast<std::uint8_t>(adapters)
                       : std::uint32_t{SS_NO_ADAPTERS} << 8;
    library.entries[kSendCommandEntry] = reinterpret_cast<void*>(&send_aspi32_command);
    library.entries[kSupportInfoEntry] = reinterpret_cast<void*>(&get_aspi32_support_info);
    installed = this;
    os_.attach(this);
}

FakeAspi::~FakeAspi() {
    if (installed == this) installed = nullptr;
    os_.attach(nullptr);
}

FakeTarget& FakeAspi::target(int adapter, int target) {
    return targets_[{adapter, target}];
}

std::vector<platform::Call> FakeAspi::sends() const {
    std::vector<platform::Call> found;
    for (const platform::Call& call : os_.calls_of(platform::Op::library_call))
        if (call.name == kSendCommandEntry) found.push_back(call);
    return found;
}

std::uint32_t FakeAspi::get_support_info() {
    platform::Call& call = os_.log(platform::Op::library_call);
    call.name = kSupportInfoEntry;
    call.ok = true;
    call.returned = support_info;
    return call.returned;
}

std::uint32_t FakeAspi::send(void* request) {
    auto* srb = static_cast<SRB_ExecSCSICmd*>(request);
    platform::Call& call = os_.log(platform::Op::library_call);
    call.name = kSendCommandEntry;
    const auto* bytes = static_cast<const std::uint8_t*>(request);
    call.input.assign(bytes, bytes + sizeof *srb);
    call.ok = true;
    if (srb->SRB_Cmd != SC_EXEC_SCSI_CMD) {
        srb->SRB_Status = SS_INVALID_CMD;
        return srb->SRB_Status;
    }

    platform::ScsiCommandSeen seen;
    seen.target = std::to_string(srb->SRB_HaId) + "." + std::to_string(srb->SRB_Target);
    seen.cdb.assign(srb->CDBByte, srb->CDBByte + std::min<std::size_t>(srb->SRB_CDBLen, 16));
    seen.length = srb->SRB_BufLen;
    std::uint8_t direction = srb->SRB_Flags & SRB_DIR_MASK;
    seen.direction = srb->SRB_BufLen == 0       ? scsi::Direction::none
                     : direction == SRB_DIR_IN  ? scsi::Direction::in
                     : direction == SRB_DIR_OUT ? scsi::Direction::out
                                                : scsi::Direction::none;

    if (srb->SRB_HaId >= (support_info & 0xFF)) {
        srb->SRB_Status = SS_INVALID_HA;
        return srb->SRB_Status;
    }
    auto found = targets_.find({srb->SRB_HaId, srb->SRB_Target});
    if (found == targets_.end()) {
        srb->SRB_Status = absent_status;
        return srb->SRB_Status;
    }
    os_.record_command(seen);
    const FakeTarget& target = found->second;
    bool is_inquiry = !seen.cdb.empty() && seen.cdb[0] == scsi::op::kInquiry;
    // The target answers into a buffer of its own: the record's buffer gets
    // the data only when the request ends, as with the real layer.
    std::vector<std::uint8_t> data(seen.direction == scsi::Direction::in ? seen.length : 0);
    scsi::Command command{seen.cdb, seen.direction, data, {}};
    if (seen.direction == scsi::Direction::out)
        command.data_out = {srb->SRB_BufPointer, seen.length};
    scsi::Outcome outcome = scsi::good();
    if (target.on_command && !(is_inquiry && !target.inquiry.empty())) {
        outcome = target.on_command(command);
    } else if (is_inquiry) {
        outcome = platform::answer_data(command, target.inquiry);
    }
    data.resize(std::min<std::size_t>(data.size(), outcome.transferred));

    Pending pending{srb, std::move(data), outcome, target.srb_status, std::nullopt};
    if (target.completion == Completion::at_once) {
        finish(pending);
        return srb->SRB_Status;
    }
    if (target.completion == Completion::after_delay)
        pending.completes_at = os_.now() + target.delay_ms;
    srb->SRB_Status = SS_PENDING;
    pending_.push_back(std::move(pending));
    return SS_PENDING;
}

void FakeAspi::finish(Pending& request) {
    SRB_ExecSCSICmd& srb = *request.srb;
    const scsi::Outcome& outcome = request.outcome;
    if ((srb.SRB_Flags & SRB_DIR_MASK) == SRB_DIR_IN && srb.SRB_BufPointer) {
        copy_out(request.data, srb.SRB_BufPointer, srb.SRB_BufLen);
    }
    srb.SRB_TargStat = outcome.status;
    if (outcome.status != scsi::kStatusGood) {
        std::vector<std::uint8_t> sense(outcome.sense_bytes().begin(), outcome.sense_bytes().end());
        copy_out(sense, srb.SenseArea,
                 std::min<std::size_t>(srb.SRB_SenseLen, sizeof srb.SenseArea));
    }
    std::uint8_t status =
        !outcome.delivered || outcome.status != scsi::kStatusGood ? SS_ERR : SS_COMP;
    srb.SRB_Status = request.srb_status.value_or(status);
    if (srb.SRB_Flags & SRB_EVENT_NOTIFY) {
        platform::Event posted = srb.SRB_PostProc;  // a packed field: copied, not referred to
        os_.signal(posted);
    }
}

std::optional<std::uint64_t> FakeAspi::sets_at(platform::Event event) const {
    std::optional<std::uint64_t> first;
    for (const Pending& pending : pending_) {
        platform::Event posted = pending.srb->SRB_PostProc;
        if (posted == event && pending.completes_at && (!first || *pending.completes_at < *first))
            first = pending.completes_at;
    }
    return first;
}

void FakeAspi::settle(std::uint64_t now) {
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->completes_at && *it->completes_at <= now) {
            finish(*it);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

void FakeAspi::complete_pending() {
    for (Pending& request : pending_) finish(request);
    pending_.clear();
}

SRB_ExecSCSICmd srb_of(const platform::Call& call) {
    SRB_ExecSCSICmd srb{};
    std::memcpy(&srb, call.input.data(), std::min(call.input.size(), sizeof srb));
    return srb;
}

}  // namespace aspi
