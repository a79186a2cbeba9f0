// The test double's own behaviour where tests of programs lean on it: time,
// canned replies and reads.
#include <gtest/gtest.h>

#include <cstring>

#include "aspi/double/fake_aspi.h"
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
              (std::vector<platform::Op>{platform::Op::sleep, platform::Op::create_event,
                                         platform::Op::wait_event, platform::Op::tick_count}));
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

}  // namespace
