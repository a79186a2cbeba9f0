// The ASPI layer's request handling on any request record, over the test
// double with a fake topology of two adapters and one device whose answers
// (status, data, sense) come from the input: send_command reads and writes
// only the record and the data buffer it names, returns the status it
// leaves in the record, and reports sense only for a command that ended
// with CHECK CONDITION.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "aspi/layer.h"
#include "fuzz/fuzz_check.h"
#include "platform/double/fake_platform.h"
#include "platform/scsi_topology.h"
#include "scsi/aspi.h"

namespace {

class Topology final : public platform::ScsiTopology {
  public:
    int adapter_count() const override { return 2; }
    bool adapter_present(int adapter) const override { return adapter >= 0 && adapter < 2; }
    std::string device_name(int adapter, int target, int lun) const override {
        return adapter == 1 && target == 0 && lun == 0 ? "/dev/sg1" : "";
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using aspi::SRB_ExecSCSICmd;
    FuzzedDataProvider input(data, size);
    std::vector<std::uint8_t> record = input.ConsumeBytes<std::uint8_t>(sizeof(SRB_ExecSCSICmd));
    record.resize(sizeof(SRB_ExecSCSICmd));
    std::vector<std::uint8_t> buffer(input.ConsumeIntegralInRange<std::size_t>(0, 512));
    SRB_ExecSCSICmd srb;
    std::memcpy(&srb, record.data(), sizeof srb);
    // The record's pointers: its buffer (with a length that fits it) and no
    // completion event; everything else as the input gives it.
    srb.SRB_BufPointer = buffer.empty() ? nullptr : buffer.data();
    if (srb.SRB_BufLen > buffer.size()) srb.SRB_BufLen = static_cast<std::uint32_t>(buffer.size());
    srb.SRB_PostProc = nullptr;
    srb.SRB_Flags &= static_cast<std::uint8_t>(~aspi::SRB_EVENT_NOTIFY);
    if (input.ConsumeBool()) srb.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;

    std::uint8_t target_status = input.ConsumeBool() ? 0 : input.ConsumeIntegral<std::uint8_t>();
    bool fails = input.ConsumeIntegralInRange(0, 15) == 0;
    std::vector<std::uint8_t> sense =
        input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 40));
    std::vector<std::uint8_t> reply = input.ConsumeRemainingBytes<std::uint8_t>();

    platform::FakePlatform fake;
    fake.add_device("/dev/sg1").answer_scsi([&](const scsi::Command& command) {
        if (fails) return platform::request_fails();
        scsi::Outcome outcome = platform::answer_data(command, reply);
        outcome.status = target_status;
        outcome.sense_length = static_cast<std::uint8_t>(sense.size());
        std::copy(sense.begin(), sense.end(), outcome.sense.begin());
        return outcome;
    });
    Topology topology;
    auto* heap = new SRB_ExecSCSICmd(srb);  // exactly one record: a write past it is seen
    std::uint32_t status = aspi::send_command(fake, topology, heap);
    FUZZ_CHECK(status == heap->SRB_Status);
    FUZZ_CHECK(status != aspi::SS_PENDING);
    if (status == aspi::SS_COMP) FUZZ_CHECK(heap->SRB_TargStat == aspi::STATUS_GOOD);
    if (status != aspi::SS_ERR) {
        FUZZ_CHECK(std::memcmp(heap->SenseArea, srb.SenseArea, sizeof srb.SenseArea) == 0);
    }
    // Only the status fields and sense change.
    FUZZ_CHECK(heap->SRB_Cmd == srb.SRB_Cmd && heap->SRB_BufPointer == srb.SRB_BufPointer &&
               heap->SRB_BufLen == srb.SRB_BufLen &&
               std::memcmp(heap->CDBByte, srb.CDBByte, sizeof srb.CDBByte) == 0);
    FUZZ_CHECK(fake.open_handles() == 0);
    delete heap;
    return 0;
}
