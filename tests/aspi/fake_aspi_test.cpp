// The scripted ASPI library where tests of programs lean on it: requests
// that end during the wait, requests left pending, absent targets.
#include "aspi/double/fake_aspi.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using platform::FakePlatform;

// An ASPI request the way a caller submits one, with event notification.
struct Submission {
    aspi::SRB_ExecSCSICmd srb{};
    std::uint8_t data[4] = {};
    Submission(platform::Event event) {
        srb.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
        srb.SRB_HaId = 1;
        srb.SRB_Flags = aspi::SRB_DIR_IN | aspi::SRB_EVENT_NOTIFY;
        srb.SRB_BufLen = sizeof data;
        srb.SRB_BufPointer = data;
        srb.SRB_CDBLen = 6;
        srb.SRB_PostProc = event;
    }
};

TEST(FakeAspi, RequestCompletingDuringTheWait) {
    FakePlatform fake;
    aspi::FakeAspi aspi_lib(fake, 2);
    aspi::FakeTarget& target = aspi_lib.target(1, 0);
    target.completion = aspi::Completion::after_delay;
    target.delay_ms = 300;
    target.on_command = [](const scsi::Command& c) {
        return platform::answer_data(c, {1, 2, 3, 4});
    };
    auto send = reinterpret_cast<aspi::SendASPI32CommandFn>(
        fake.find_entry(fake.load_library("wnaspi32.dll"), "SendASPI32Command"));
    platform::Event event = fake.create_event();
    Submission s(event);
    EXPECT_EQ(send(&s.srb), aspi::SS_PENDING);
    EXPECT_EQ(s.data[0], 0);
    EXPECT_EQ(fake.wait_event(event, 900), platform::WaitResult::signaled);
    EXPECT_EQ(fake.now(), 300u);
    EXPECT_EQ(s.srb.SRB_Status, aspi::SS_COMP);
    EXPECT_EQ(s.data[3], 4);
}

TEST(FakeAspi, RequestLeftPending) {
    FakePlatform fake;
    aspi::FakeAspi aspi_lib(fake, 2);
    aspi_lib.target(1, 0).completion = aspi::Completion::never;
    auto send = reinterpret_cast<aspi::SendASPI32CommandFn>(
        fake.find_entry(fake.load_library("WNASPI32.DLL"), "SendASPI32Command"));
    platform::Event event = fake.create_event();
    Submission s(event);
    send(&s.srb);
    EXPECT_EQ(fake.wait_event(event, 900), platform::WaitResult::timeout);
    EXPECT_EQ(aspi_lib.pending_requests(), 1);
    aspi_lib.complete_pending();
    EXPECT_EQ(s.srb.SRB_Status, aspi::SS_COMP);
    EXPECT_EQ(fake.wait_event(event, 0), platform::WaitResult::signaled);

    Submission absent(event);
    absent.srb.SRB_Target = 5;
    EXPECT_EQ(send(&absent.srb), aspi::SS_NO_DEVICE);
    Submission beyond(event);
    beyond.srb.SRB_HaId = 2;
    EXPECT_EQ(send(&beyond.srb), aspi::SS_INVALID_HA);
}

}  // namespace
