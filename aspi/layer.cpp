#include "aspi/layer.h"

#include <algorithm>
#include <cstring>

#include "platform/control_codes.h"

namespace aspi {

namespace {

using platform::SCSI_PASS_THROUGH_DIRECT;

// ASPI gives no time limit of its own; this one covers any single command a
// drive carries out, spin-up included.
constexpr std::uint32_t kTimeoutSeconds = 120;
constexpr std::size_t kRecordSize = sizeof(SCSI_PASS_THROUGH_DIRECT);

// The pass-through record for the request; false when its direction is
// "decided by the command" with data to move, which SG_IO cannot express.
bool fill_pass_through(const SRB_ExecSCSICmd& srb, SCSI_PASS_THROUGH_DIRECT& record) {
    record = {};
    record.Length = kRecordSize;
    record.CdbLength = srb.SRB_CDBLen;
    record.SenseInfoLength =
        static_cast<std::uint8_t>(std::min<std::size_t>(srb.SRB_SenseLen, sizeof srb.SenseArea));
    record.SenseInfoOffset = kRecordSize;
    record.TimeOutValue = kTimeoutSeconds;
    // A device's own handle ignores the address; a SCSI port routes by it.
    record.TargetId = srb.SRB_Target;
    record.Lun = srb.SRB_Lun;
    std::memcpy(record.Cdb, srb.CDBByte, srb.SRB_CDBLen);

    std::uint8_t direction = srb.SRB_Flags & SRB_DIR_MASK;
    bool moves_data = srb.SRB_BufLen > 0 && direction != SRB_DIR_MASK;  // both bits: no data
    if (!moves_data) return true;
    if (direction == 0 || srb.SRB_BufPointer == nullptr) return false;
    record.DataIn =
        direction == SRB_DIR_IN ? platform::SCSI_IOCTL_DATA_IN : platform::SCSI_IOCTL_DATA_OUT;
    record.DataTransferLength = srb.SRB_BufLen;
    record.DataBuffer = srb.SRB_BufPointer;
    return true;
}

std::uint8_t execute(platform::Platform& os, const platform::ScsiTopology& topology,
                     SRB_ExecSCSICmd& srb) {
    srb.SRB_HaStat = HASTAT_OK;
    srb.SRB_TargStat = STATUS_GOOD;
    if (!topology.adapter_present(srb.SRB_HaId)) return SS_INVALID_HA;
    SCSI_PASS_THROUGH_DIRECT record;
    if (srb.SRB_CDBLen == 0 || srb.SRB_CDBLen > sizeof srb.CDBByte ||
        !fill_pass_through(srb, record)) {
        return SS_INVALID_SRB;
    }
    std::string node = topology.device_name(srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun);
    if (node.empty()) return SS_NO_DEVICE;
    platform::Handle device =
        os.open(node.c_str(), platform::kGenericRead | platform::kGenericWrite,
                platform::kShareRead | platform::kShareWrite, platform::kNoFlags);
    if (device == platform::kInvalidHandle) return SS_NO_DEVICE;

    std::uint8_t output[kRecordSize + sizeof srb.SenseArea];
    std::uint32_t returned = 0;
    bool delivered = os.device_control(device, platform::IOCTL_SCSI_PASS_THROUGH_DIRECT, &record,
                                       kRecordSize, output, sizeof output, &returned);
    os.close(device);
    if (!delivered) return SS_ERR;

    SCSI_PASS_THROUGH_DIRECT reply;
    std::memcpy(&reply, output, kRecordSize);
    srb.SRB_TargStat = reply.ScsiStatus;
    if (reply.ScsiStatus == STATUS_GOOD) return SS_COMP;
    std::size_t sense = std::min<std::size_t>(reply.SenseInfoLength, sizeof srb.SenseArea);
    std::memcpy(srb.SenseArea, output + kRecordSize, sense);
    return SS_ERR;
}

}  // namespace

std::uint32_t support_info(const platform::ScsiTopology& topology) {
    int hosts = topology.adapter_count();
    if (hosts == 0) return std::uint32_t{SS_NO_ADAPTERS} << 8;
    return (std::uint32_t{SS_COMP} << 8) | static_cast<std::uint32_t>(std::min(hosts, 255));
}

std::uint32_t send_command(platform::Platform& os, const platform::ScsiTopology& topology,
                           void* request) {
    if (request == nullptr) return SS_INVALID_SRB;
    auto* srb = static_cast<SRB_ExecSCSICmd*>(request);
    srb->SRB_Status =
        srb->SRB_Cmd == SC_EXEC_SCSI_CMD ? execute(os, topology, *srb) : SS_INVALID_CMD;
    // A caller that asked for event notification may wait for the event even
    // though the request is complete on return.
    platform::Event posted = srb->SRB_PostProc;  // a packed field: copied, not referred to
    if (srb->SRB_Cmd == SC_EXEC_SCSI_CMD && (srb->SRB_Flags & SRB_EVENT_NOTIFY) &&
        posted != nullptr) {
        os.set_event(posted);
    }
    return srb->SRB_Status;
}

}  // namespace aspi
