// The test double's own behaviour where tests of programs lean on it: time,
// canned replies, reads and the completion of pending ASPI requests.
#include <gtest/gtest.h>

#include <cstring>

#include "aspi/aspi.h"
#include "platform/double/fake_platform.h"

namespace {

using platform::FakePlatform;

TEST(FakePlatform, PausesAndTimedOutWaitsMoveTheClock) {
    FakePlatform fake;
    fake.set_clock(1000);
    fake.sleep(600);
    platform::Event event = fake.create_event();
    EXPECT_EQ(fake.wait_event(event, 900), platform::WaitResult::timeout);
    EXPECT_EQ(fake.tick_count(), 2500u);
    EXPECT_EQ(fake.ops(),
              (std::vector<std::string>{"sleep", "create_event", "wait_event", "tick_count"}));
    EXPECT_EQ(fake.calls()[2].at, 1600u);
}

TEST(FakePlatform, ReadsFollowThePosition) {
    FakePlatform fake;
    fake.add_device("disc").content = "abcdef";
    fake.add_device("locked").openable = false;
    EXPECT_EQ(fake.open("locked", platform::kGenericRead, platform::kShareRead, 0),
              platform::kInvalidHandle);
    EXPECT_EQ(fake.open("elsewhere", platform::kGenericRead, platform::kShareRead, 0),
              platform::kInvalidHandle);
    platform::Handle h = fake.open("disc", platform::kGenericRead, platform::kShareRead, 0);
    char buffer[8];
    std::uint32_t got = 0;
    ASSERT_TRUE(fake.seek(h, 4));
    ASSERT_TRUE(fake.read(h, buffer, 8, &got));
    EXPECT_EQ(std::string(buffer, got), "ef");
    EXPECT_FALSE(fake.seek(h, -1));
    EXPECT_EQ(fake.open_handles(), 1);
    EXPECT_TRUE(fake.close(h));
    EXPECT_EQ(fake.open_handles(), 0);
}

TEST(FakePlatform, RepliesInOrderThenTheLastAgain) {
    FakePlatform fake;
    fake.add_device("d").replies(7, {{false, 0, {}}, {true, 2, {0xAB, 0xCD}}});
    platform::Handle h = fake.open("d", 0, 0, 0);
    std::uint8_t out[4] = {};
    std::uint32_t returned = 0;
    EXPECT_FALSE(fake.device_control(h, 7, nullptr, 0, out, 4, &returned));
    for (int i = 0; i < 2; ++i) {
        out[0] = 0;
        EXPECT_TRUE(fake.device_control(h, 7, nullptr, 0, out, 4, &returned));
        EXPECT_EQ(returned, 2u);
        EXPECT_EQ(out[0], 0xAB);
    }
    EXPECT_FALSE(fake.device_control(h, 8, nullptr, 0, out, 4, &returned)) << "no handler";
}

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

TEST(FakePlatform, AspiRequestCompletingDuringTheWait) {
    FakePlatform fake;
    fake.install_aspi(2);
    platform::AspiTarget& target = fake.aspi_target(1, 0);
    target.completion = platform::Completion::after_delay;
    target.delay_ms = 300;
    target.on_command = [](const std::vector<std::uint8_t>&) {
        return platform::ScsiAnswer{0, {1, 2, 3, 4}};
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

TEST(FakePlatform, AspiRequestLeftPending) {
    FakePlatform fake;
    fake.install_aspi(2);
    fake.aspi_target(1, 0).completion = platform::Completion::never;
    auto send = reinterpret_cast<aspi::SendASPI32CommandFn>(
        fake.find_entry(fake.load_library("WNASPI32.DLL"), "SendASPI32Command"));
    platform::Event event = fake.create_event();
    Submission s(event);
    send(&s.srb);
    EXPECT_EQ(fake.wait_event(event, 900), platform::WaitResult::timeout);
    EXPECT_EQ(fake.pending_requests(), 1);
    fake.complete_pending();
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
