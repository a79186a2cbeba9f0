// SCSI commands on the double: pass-through requests on scripted devices and
// the scripted ASPI library with its adapters and targets.
#include <algorithm>
#include <cstring>

#include "platform/double/fake_platform.h"

namespace platform {

namespace {

constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint32_t kRecordSize = sizeof(SCSI_PASS_THROUGH_DIRECT);

// The double whose ASPI library is loaded; the entry points are plain
// functions, as in a real library, so they find it here.
FakePlatform* aspi_owner = nullptr;

std::uint32_t send_aspi32_command(void* srb) {
    return aspi_owner ? aspi_owner->aspi_send(srb) : aspi::SS_INVALID_SRB;
}

std::uint32_t get_aspi32_support_info() {
    return aspi_owner ? aspi_owner->aspi_support_info() : 0;
}

void copy_out(const std::vector<std::uint8_t>& from, void* to, std::size_t room) {
    std::size_t n = std::min(from.size(), room);
    if (n > 0) std::memcpy(to, from.data(), n);
}

}  // namespace

// --- pass-through ---

void FakeDevice::answer_scsi(ScsiResponder responder) {
    FakePlatform* platform = owner;
    std::string target = name;
    controls[IOCTL_SCSI_PASS_THROUGH_DIRECT] = [=](ControlContext& context) {
        if (context.input.size() < kRecordSize || context.output_length < kRecordSize) {
            return false;
        }
        SCSI_PASS_THROUGH_DIRECT record;
        std::memcpy(&record, context.input.data(), kRecordSize);
        if (record.CdbLength == 0 || record.CdbLength > sizeof record.Cdb) return false;
        ScsiCommandSeen seen;
        seen.target = target;
        seen.cdb.assign(record.Cdb, record.Cdb + record.CdbLength);
        seen.length = record.DataTransferLength;
        seen.direction = record.DataTransferLength == 0        ? 'n'
                         : record.DataIn == SCSI_IOCTL_DATA_IN ? 'i'
                                                               : 'o';
        platform->record_command(seen);

        ScsiAnswer answer = responder(seen.cdb);
        if (answer.fails) return false;
        if (seen.direction == 'i') {
            copy_out(answer.data, record.DataBuffer, record.DataTransferLength);
            record.DataTransferLength = static_cast<std::uint32_t>(
                std::min<std::size_t>(answer.data.size(), record.DataTransferLength));
        }
        std::uint32_t sense_room =
            record.SenseInfoOffset < context.output_length
                ? std::min<std::uint32_t>(record.SenseInfoLength,
                                          context.output_length - record.SenseInfoOffset)
                : 0;
        auto sense_length =
            static_cast<std::uint8_t>(std::min<std::size_t>(answer.sense.size(), sense_room));
        copy_out(answer.sense, static_cast<std::uint8_t*>(context.output) + record.SenseInfoOffset,
                 sense_length);
        record.ScsiStatus = answer.status;
        record.SenseInfoLength = sense_length;
        std::memcpy(context.output, &record, kRecordSize);
        context.returned = sense_length > 0 ? record.SenseInfoOffset + sense_length : kRecordSize;
        return true;
    };
}

// --- ASPI ---

AspiScript& FakePlatform::install_aspi(int adapters) {
    aspi_ = std::make_unique<AspiScript>();
    aspi_->support_info =
        adapters > 0 ? (std::uint32_t{aspi::SS_COMP} << 8) | static_cast<std::uint8_t>(adapters)
                     : std::uint32_t{aspi::SS_NO_ADAPTERS} << 8;
    FakeLibrary& library = add_library(aspi::kLibraryName);
    library.entries[aspi::kSendCommandEntry] = reinterpret_cast<void*>(&send_aspi32_command);
    library.entries[aspi::kSupportInfoEntry] = reinterpret_cast<void*>(&get_aspi32_support_info);
    aspi_->library = &library;
    aspi_owner = this;
    return *aspi_;
}

void FakePlatform::detach_aspi() {
    if (aspi_owner == this) aspi_owner = nullptr;
}

AspiTarget& FakePlatform::aspi_target(int adapter, int target) {
    return aspi_->targets[{adapter, target}];
}

std::uint32_t FakePlatform::aspi_support_info() {
    Call& call = record("GetASPI32SupportInfo");
    call.ok = true;
    call.returned = aspi_ ? aspi_->support_info : 0;
    return call.returned;
}

std::uint32_t FakePlatform::aspi_send(void* request) {
    auto* srb = static_cast<aspi::SRB_ExecSCSICmd*>(request);
    Call& call = record("SendASPI32Command");
    const auto* bytes = static_cast<const std::uint8_t*>(request);
    call.input.assign(bytes, bytes + sizeof *srb);
    call.ok = true;
    if (srb->SRB_Cmd != aspi::SC_EXEC_SCSI_CMD) {
        srb->SRB_Status = aspi::SS_INVALID_CMD;
        return srb->SRB_Status;
    }

    ScsiCommandSeen seen;
    seen.target = std::to_string(srb->SRB_HaId) + "." + std::to_string(srb->SRB_Target);
    seen.cdb.assign(srb->CDBByte, srb->CDBByte + std::min<std::size_t>(srb->SRB_CDBLen, 16));
    seen.length = srb->SRB_BufLen;
    std::uint8_t direction = srb->SRB_Flags & aspi::SRB_DIR_MASK;
    seen.direction = srb->SRB_BufLen == 0             ? 'n'
                     : direction == aspi::SRB_DIR_IN  ? 'i'
                     : direction == aspi::SRB_DIR_OUT ? 'o'
                                                      : 'n';

    if (srb->SRB_HaId >= (aspi_->support_info & 0xFF)) {
        srb->SRB_Status = aspi::SS_INVALID_HA;
        return srb->SRB_Status;
    }
    auto found = aspi_->targets.find({srb->SRB_HaId, srb->SRB_Target});
    if (found == aspi_->targets.end()) {
        srb->SRB_Status = aspi_->absent_status;
        return srb->SRB_Status;
    }
    record_command(seen);
    const AspiTarget& target = found->second;
    ScsiAnswer answer;
    if (target.on_command && !(seen.cdb[0] == kInquiry && !target.inquiry.empty())) {
        answer = target.on_command(seen.cdb);
    } else if (seen.cdb[0] == kInquiry) {
        answer.data = target.inquiry;
    }

    PendingRequest pending{srb, std::move(answer), std::nullopt};
    if (target.completion == Completion::at_once) {
        finish(pending);
        return srb->SRB_Status;
    }
    if (target.completion == Completion::after_delay)
        pending.completes_at = clock_ + target.delay_ms;
    srb->SRB_Status = aspi::SS_PENDING;
    pending_.push_back(std::move(pending));
    return aspi::SS_PENDING;
}

void FakePlatform::finish(PendingRequest& request) {
    aspi::SRB_ExecSCSICmd& srb = *request.srb;
    const ScsiAnswer& answer = request.answer;
    if ((srb.SRB_Flags & aspi::SRB_DIR_MASK) == aspi::SRB_DIR_IN && srb.SRB_BufPointer) {
        copy_out(answer.data, srb.SRB_BufPointer, srb.SRB_BufLen);
    }
    srb.SRB_TargStat = answer.status;
    if (answer.status != aspi::STATUS_GOOD) {
        copy_out(answer.sense, srb.SenseArea,
                 std::min<std::size_t>(srb.SRB_SenseLen, sizeof srb.SenseArea));
    }
    std::uint8_t status =
        answer.fails || answer.status != aspi::STATUS_GOOD ? aspi::SS_ERR : aspi::SS_COMP;
    srb.SRB_Status = answer.aspi_status.value_or(status);
    if (srb.SRB_Flags & aspi::SRB_EVENT_NOTIFY) {
        platform::Event posted = srb.SRB_PostProc;  // a packed field: copied, not referred to
        auto event = events_.find(posted);
        if (event != events_.end() && !event->second->closed) event->second->signaled = true;
    }
}

void FakePlatform::settle() {
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->completes_at && *it->completes_at <= clock_) {
            finish(*it);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

void FakePlatform::complete_pending() {
    for (PendingRequest& request : pending_) finish(request);
    pending_.clear();
}

}  // namespace platform
