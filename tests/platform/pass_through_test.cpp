// The pass-through record against sg_io_hdr, field by field, in both
// directions; the ioctl itself needs a SCSI device this machine lacks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/control_codes.h"
#include "platform/linux/sg_io.h"
#include "platform/pass_through_record.h"

namespace {

using platform::SCSI_PASS_THROUGH_DIRECT;
using namespace platform;
using namespace platform::linux_host;

constexpr std::uint32_t kRecord = sizeof(SCSI_PASS_THROUGH_DIRECT);

// A request laid out as the SCSI transport lays it out: a READ CD MSF
// reading 2448 bytes, sense asked for in what the 256-byte output leaves.
struct Request {
    SCSI_PASS_THROUGH_DIRECT record{};
    std::uint8_t output[256];
    std::uint8_t data[2448];
    std::uint32_t returned = 0;

    Request() {
        std::memset(output, 0x55, sizeof output);
        record.Length = kRecord;
        record.PathId = record.TargetId = record.Lun = 6;
        record.CdbLength = 12;
        record.SenseInfoLength = static_cast<std::uint8_t>(sizeof output - kRecord);
        record.DataIn = platform::SCSI_IOCTL_DATA_IN;
        record.DataTransferLength = sizeof data;
        record.TimeOutValue = 90000;
        record.DataBuffer = data;
        record.SenseInfoOffset = kRecord;
        const std::uint8_t cdb[12] = {0xB9, 0, 0, 0, 2, 0, 0, 2, 1, 0xF8, 1, 0};
        std::memcpy(record.Cdb, cdb, sizeof cdb);
    }
    ControlRequest control() {
        return {platform::IOCTL_SCSI_PASS_THROUGH_DIRECT,
                &record,
                kRecord,
                output,
                sizeof output,
                &returned};
    }
};

TEST(PassThroughMapping, ReadCommand) {
    Request request;
    PassThrough command;
    scsi::Outcome outcome;
    ASSERT_TRUE(unpack_request(request.control(), command));
    sg_io_hdr_t header = sg_io_header(command, outcome);
    EXPECT_EQ(header.interface_id, 'S');
    EXPECT_EQ(header.dxfer_direction, SG_DXFER_FROM_DEV);
    EXPECT_EQ(header.cmd_len, 12);
    EXPECT_EQ(std::vector<std::uint8_t>(header.cmdp, header.cmdp + 12),
              std::vector<std::uint8_t>(request.record.Cdb, request.record.Cdb + 12));
    EXPECT_EQ(header.dxfer_len, 2448u);
    EXPECT_EQ(header.dxferp, request.data);
    EXPECT_EQ(header.mx_sb_len, sizeof request.output - kRecord);
    EXPECT_EQ(header.sbp, outcome.sense.data()) << "sense comes back in the outcome";
    EXPECT_EQ(header.timeout, 90000u * 1000u);  // seconds to milliseconds
}

TEST(PassThroughMapping, Directions) {
    Request out;
    out.record.DataIn = platform::SCSI_IOCTL_DATA_OUT;
    PassThrough command;
    scsi::Outcome outcome;
    ASSERT_TRUE(unpack_request(out.control(), command));
    EXPECT_EQ(sg_io_header(command, outcome).dxfer_direction, SG_DXFER_TO_DEV);

    Request none;
    none.record.DataTransferLength = 0;
    ASSERT_TRUE(unpack_request(none.control(), command));
    sg_io_hdr_t header = sg_io_header(command, outcome);
    EXPECT_EQ(header.dxfer_direction, SG_DXFER_NONE);
    EXPECT_EQ(header.dxfer_len, 0u);
    EXPECT_EQ(header.dxferp, nullptr);

    Request no_sense;
    no_sense.record.SenseInfoLength = 0;
    ASSERT_TRUE(unpack_request(no_sense.control(), command));
    EXPECT_EQ(sg_io_header(command, outcome).mx_sb_len, 0);
    EXPECT_EQ(sg_io_header(command, outcome).sbp, nullptr);
}

TEST(PassThroughMapping, MalformedRecordsAreRefused) {
    struct Row {
        const char* what;
        void (*spoil)(Request&);
    } rows[] = {
        {"wrong length", [](Request& r) { r.record.Length = 44; }},
        {"empty CDB", [](Request& r) { r.record.CdbLength = 0; }},
        {"17-byte CDB", [](Request& r) { r.record.CdbLength = 17; }},
        {"unspecified direction", [](Request& r) { r.record.DataIn = 2; }},
        {"no data buffer", [](Request& r) { r.record.DataBuffer = nullptr; }},
        {"sense past the output", [](Request& r) { r.record.SenseInfoOffset = 250; }},
        {"sense over the record", [](Request& r) { r.record.SenseInfoOffset = 4; }},
    };
    for (const Row& row : rows) {
        Request request;
        row.spoil(request);
        PassThrough command;
        EXPECT_FALSE(unpack_request(request.control(), command)) << row.what;
    }
    Request request;
    ControlRequest small = request.control();
    small.output_length = kRecord - 1;
    PassThrough command;
    EXPECT_FALSE(unpack_request(small, command)) << "output shorter than the record";
}

TEST(PassThroughMapping, Outcomes) {
    struct Row {
        const char* what;
        int host_status, driver_status, status, sb_len_wr, resid;
        bool delivered;
    } rows[] = {
        {"good", 0, 0, 0, 0, 0, true},
        {"check condition with sense", 0, 0x08, 2, 18, 2448, true},
        {"short transfer", 0, 0, 0, 0, 96, true},
        {"host error (no connect)", 1, 0, 0, 0, 0, false},
        {"driver timeout", 0, 0x06, 0, 0, 0, false},
        {"sense, with the driver's suggestion bits", 0, 0x18, 2, 18, 0, true},
        {"driver error", 0, 0x04, 0, 0, 0, false},
    };
    for (const Row& row : rows) {
        sg_io_hdr_t header{};
        header.dxfer_len = 2448;
        header.mx_sb_len = 212;
        header.host_status = static_cast<unsigned short>(row.host_status);
        header.driver_status = static_cast<unsigned short>(row.driver_status);
        header.status = static_cast<unsigned char>(row.status);
        header.sb_len_wr = static_cast<unsigned char>(row.sb_len_wr);
        header.resid = row.resid;
        scsi::Outcome outcome;
        sg_io_outcome(header, outcome);
        EXPECT_EQ(outcome.delivered, row.delivered) << row.what;
        if (!row.delivered) continue;
        EXPECT_EQ(outcome.status, row.status) << row.what;
        EXPECT_EQ(outcome.sense_length, row.sb_len_wr) << row.what;
        EXPECT_EQ(outcome.transferred, 2448u - row.resid) << row.what;
    }
}

TEST(PassThroughMapping, ReplyGoesBackIntoTheRecord) {
    Request good;
    pack_reply(good.control(), scsi::good(2448));
    SCSI_PASS_THROUGH_DIRECT back;
    std::memcpy(&back, good.output, kRecord);
    EXPECT_EQ(good.returned, kRecord);
    EXPECT_EQ(back.ScsiStatus, 0);
    EXPECT_EQ(back.DataTransferLength, 2448u);
    EXPECT_EQ(good.output[kRecord], 0x55) << "no sense written, none claimed";

    Request rejected;
    scsi::Outcome check = scsi::good();
    scsi::set_check_condition(check, scsi::kUnrecoveredReadError);
    pack_reply(rejected.control(), check);
    std::memcpy(&back, rejected.output, kRecord);
    EXPECT_EQ(rejected.returned, kRecord + 18) << "the record and the sense that came back";
    EXPECT_EQ(back.ScsiStatus, 2);
    EXPECT_EQ(back.SenseInfoLength, 18);
    EXPECT_EQ(back.DataTransferLength, 0u);
    EXPECT_EQ(rejected.output[kRecord + 2], scsi::key::kMediumError) << "the sense itself";
    EXPECT_EQ(rejected.output[kRecord + 18], 0x55) << "nothing past it";

    Request small_sense;
    small_sense.record.SenseInfoLength = 8;
    pack_reply(small_sense.control(), check);
    std::memcpy(&back, small_sense.output, kRecord);
    EXPECT_EQ(back.SenseInfoLength, 8) << "sense cut to the room the record gives";
    EXPECT_EQ(small_sense.returned, kRecord + 8);
    EXPECT_EQ(small_sense.output[kRecord + 8], 0x55);
}

}  // namespace
