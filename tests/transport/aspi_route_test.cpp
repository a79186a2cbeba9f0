// One ASPI command: the request record, the sense buffer, the completion
// wait and a request that outlives it.
#include <cstring>

#include "tests/transport/transport_fixture.h"

namespace {

using namespace scsi_test;

class AspiRoute : public TransportTest {
  protected:
    aspi::FakeAspi aspi_lib{fake, 2};
    const std::vector<std::uint8_t> kReadCdMsf = {0xB9, 0, 0, 0, 2, 0, 0, 2, 1, 0xF8, 1, 0};
};

TEST_F(AspiRoute, RequestRecord) {
    aspi_lib.target(1, 0).on_command = [](const scsi::Command& c) {
        return platform::answer_data(c, std::vector<std::uint8_t>(2448, 0xAB));
    };
    std::uint8_t data[2448] = {};
    auto device = device_buffer("1.0");
    EXPECT_EQ(send(device, kReadCdMsf, transport::kDataIn, nullptr, data, sizeof data), 1);
    EXPECT_EQ(data[0], 0xAB);
    EXPECT_EQ(data[2447], 0xAB);

    auto sent = aspi_lib.sends();
    ASSERT_EQ(sent.size(), 1u);
    aspi::SRB_ExecSCSICmd srb = aspi::srb_of(sent[0]);
    EXPECT_EQ(srb.SRB_Cmd, aspi::SC_EXEC_SCSI_CMD);
    EXPECT_EQ(srb.SRB_Status, 0);
    EXPECT_EQ(srb.SRB_HaId, 1);
    EXPECT_EQ(srb.SRB_Flags, 0x48);
    EXPECT_EQ(srb.SRB_Target, 0);
    EXPECT_EQ(srb.SRB_Lun, 0);
    EXPECT_EQ(std::uint32_t{srb.SRB_BufLen}, 2448u);
    EXPECT_EQ(srb.SRB_SenseLen, 14);
    EXPECT_EQ(srb.SRB_CDBLen, 12);
    EXPECT_EQ(platform::Event{srb.SRB_PostProc},
              fake.calls_of(platform::Op::create_event).at(0).event);
    EXPECT_EQ(std::vector<std::uint8_t>(srb.CDBByte, srb.CDBByte + 16),
              (std::vector<std::uint8_t>{0xB9, 0, 0, 0, 2, 0, 0, 2, 1, 0xF8, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(fake.open_events(), 0) << "the event is closed after the command";
    EXPECT_TRUE(fake.calls_of(platform::Op::wait_event).empty()) << "a final status needs no wait";
}

TEST_F(AspiRoute, DataOutDirection) {
    aspi_lib.target(1, 0);
    std::uint8_t data[4] = {1, 2, 3, 4};
    auto device = device_buffer("1.0");
    EXPECT_EQ(
        send(device, {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, transport::kDataOut, nullptr, data, 4), 1);
    EXPECT_EQ(aspi::srb_of(aspi_lib.sends()[0]).SRB_Flags, 0x50);
    EXPECT_EQ(fake.scsi_commands().at(0).direction, scsi::Direction::out);
}

TEST_F(AspiRoute, SenseBufferAfterACheckCondition) {
    aspi_lib.target(1, 0).on_command = [](const scsi::Command&) {
        return platform::answer_sense(kNoMedium);
    };
    std::uint8_t sense[256];
    std::memset(sense, 0, sizeof sense);
    auto device = device_buffer("1.0");
    EXPECT_EQ(send(device, kTestUnitReady, transport::kDataIn, sense), aspi::SS_ERR);
    std::vector<std::uint8_t> expected(256, 0x55);
    std::copy_n(kNoMedium.begin(), 14, expected.begin());
    EXPECT_EQ(std::vector<std::uint8_t>(sense, sense + 256), expected);
}

TEST_F(AspiRoute, LayerErrorStatusPassesUp) {
    aspi_lib.target(1, 0).on_command = [&](const scsi::Command&) { return scsi::good(); };
    aspi_lib.target(1, 0).srb_status = aspi::SS_ABORTED;
    auto device = device_buffer("1.0");
    EXPECT_EQ(send(device, kTestUnitReady), aspi::SS_ABORTED);
    auto absent = device_buffer("1.5");
    EXPECT_EQ(send(absent, kTestUnitReady), aspi::SS_NO_DEVICE);
}

TEST_F(AspiRoute, CdbLengths) {
    aspi_lib.target(1, 0);
    auto device = device_buffer("1.0");
    EXPECT_EQ(send(device, std::vector<std::uint8_t>(17, 0xA1)), -1);
    EXPECT_TRUE(aspi_lib.sends().empty());
    EXPECT_TRUE(fake.calls_of(platform::Op::create_event).empty());

    EXPECT_EQ(send(device, std::vector<std::uint8_t>(16, 0xA1)), 1);
    aspi::SRB_ExecSCSICmd srb = aspi::srb_of(aspi_lib.sends().at(0));
    EXPECT_EQ(srb.SRB_CDBLen, 16);
    EXPECT_EQ(srb.CDBByte[15], 0xA1);
}

TEST_F(AspiRoute, CompletionWithinTheWait) {
    aspi::FakeTarget& target = aspi_lib.target(1, 0);
    target.completion = aspi::Completion::after_delay;
    target.delay_ms = 300;
    target.on_command = [](const scsi::Command& c) { return platform::answer_data(c, {7, 7}); };
    std::uint8_t data[2] = {};
    auto device = device_buffer("1.0");
    EXPECT_EQ(send(device, kTestUnitReady, transport::kDataIn, nullptr, data, 2), 1);
    EXPECT_EQ(data[1], 7);
    auto waits = fake.calls_of(platform::Op::wait_event);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].length, 900u);
    EXPECT_EQ(fake.calls_of(platform::Op::reset_event).size(), 1u);
    EXPECT_EQ(fake.now(), 300u);
    EXPECT_EQ(fake.open_events(), 0);
}

TEST_F(AspiRoute, RequestStillPendingAfterTheWait) {
    aspi::FakeTarget& target = aspi_lib.target(1, 0);
    target.completion = aspi::Completion::never;
    target.on_command = [](const scsi::Command& c) {
        return platform::answer_data(c, {9, 9, 9, 9});
    };
    std::uint8_t data[4] = {1, 1, 1, 1};
    std::uint8_t sense[256];
    auto device = device_buffer("1.0");
    EXPECT_EQ(send(device, kTestUnitReady, transport::kDataIn, sense, data, 4), 0);
    EXPECT_EQ(fake.now(), 900u);
    EXPECT_TRUE(fake.calls_of(platform::Op::reset_event).empty());
    EXPECT_EQ(fake.open_events(), 1) << "the event stays while the request may end";

    // The layer ends it late: the record, its buffer and event are still
    // there, and the caller's buffer, long since handed back, is not written.
    aspi_lib.complete_pending();
    EXPECT_EQ(data[0], 1);

    // The next command finds it ended and lets it go.
    target.completion = aspi::Completion::at_once;
    EXPECT_EQ(send(device, kTestUnitReady), 1);
    EXPECT_EQ(fake.open_events(), 0);
}

TEST_F(AspiRoute, PendingRequestOutlivesTheTransport) {
    aspi_lib.target(1, 0).completion = aspi::Completion::never;
    {
        transport::Transport short_lived(fake);
        auto device = device_buffer("1.0");
        std::uint8_t data[4] = {};
        EXPECT_EQ(transport::scsi_send(short_lived, device, kTestUnitReady.data(), 12, nullptr,
                                       data, 4, transport::kDataIn),
                  0);
    }
    aspi_lib.complete_pending();  // must not write freed memory
    EXPECT_EQ(aspi_lib.pending_requests(), 0);
}

TEST_F(AspiRoute, EventCannotBeCreated) {
    aspi_lib.target(1, 0);
    fake.fail_create_event = true;
    auto device = device_buffer("1.0");
    EXPECT_EQ(send(device, kTestUnitReady), 4);
    EXPECT_TRUE(aspi_lib.sends().empty());
}

}  // namespace
