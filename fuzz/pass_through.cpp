// The pass-through record codec on any request: unpack_request reads only the
// input record and points only inside the caller's buffers (the command block
// inside the input, the data at the record's buffer), and pack_reply writes
// only the output record, as much sense as the record's sense area inside the
// output holds, and a returned count that stays within the output buffer.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/control_codes.h"
#include "platform/pass_through_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using platform::SCSI_PASS_THROUGH_DIRECT;
    FuzzedDataProvider input(data, size);
    std::size_t input_length =
        input.ConsumeIntegralInRange<std::size_t>(0, 2 * sizeof(SCSI_PASS_THROUGH_DIRECT));
    std::size_t output_length = input.ConsumeIntegralInRange<std::size_t>(0, 300);
    std::vector<std::uint8_t> in = input.ConsumeBytes<std::uint8_t>(input_length);
    in.resize(input_length);
    std::vector<std::uint8_t> out(output_length, 0xA5);
    std::vector<std::uint8_t> buffer(input.ConsumeIntegralInRange<std::size_t>(1, 64));
    // The data buffer pointer of the record: ours, or none.
    if (in.size() >= sizeof(SCSI_PASS_THROUGH_DIRECT)) {
        void* pointer = input.ConsumeBool() ? buffer.data() : nullptr;
        std::memcpy(in.data() + offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer), &pointer,
                    sizeof pointer);
    }
    std::uint32_t returned = 0;
    platform::ControlRequest request{
        platform::IOCTL_SCSI_PASS_THROUGH_DIRECT, in.empty() ? nullptr : in.data(),
        static_cast<std::uint32_t>(in.size()),    out.empty() ? nullptr : out.data(),
        static_cast<std::uint32_t>(out.size()),   &returned};
    std::vector<std::uint8_t> out_before = out;
    platform::PassThrough pass_through;
    if (!platform::unpack_request(request, pass_through)) {
        FUZZ_CHECK(out == out_before);
        return 0;
    }
    FUZZ_CHECK(out == out_before);
    const scsi::Command& command = pass_through.command;
    FUZZ_CHECK(command.cdb.data() >= in.data() &&
               command.cdb.data() + command.cdb.size() <= in.data() + in.size());
    FUZZ_CHECK(command.cdb.size() >= 1 && command.cdb.size() <= 16);
    std::size_t data_length = command.data_in.size() + command.data_out.size();
    if (command.direction == scsi::Direction::in)
        FUZZ_CHECK(command.data_in.data() == buffer.data() && command.data_out.empty());
    if (command.direction == scsi::Direction::out)
        FUZZ_CHECK(command.data_out.data() == buffer.data() && command.data_in.empty());
    if (command.direction == scsi::Direction::none) FUZZ_CHECK(data_length == 0);

    scsi::Outcome outcome;
    outcome.delivered = true;
    outcome.status = input.ConsumeIntegral<std::uint8_t>();
    outcome.sense_length = input.ConsumeIntegral<std::uint8_t>();
    std::memset(outcome.sense.data(), 0x5A, outcome.sense.size());
    outcome.transferred = input.ConsumeIntegral<std::uint32_t>();
    platform::pack_reply(request, outcome);
    FUZZ_CHECK(returned <= out.size());
    SCSI_PASS_THROUGH_DIRECT reply;
    std::memcpy(&reply, out.data(), sizeof reply);
    FUZZ_CHECK(reply.ScsiStatus == outcome.status);
    FUZZ_CHECK(reply.DataTransferLength <= data_length);
    FUZZ_CHECK(reply.SenseInfoLength <= pass_through.sense_capacity);
    return 0;
}
