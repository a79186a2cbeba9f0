// The ASPI layer against a sysfs tree of our own and scripted SCSI generic
// nodes on the test double.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "aspi/layer.h"
#include "platform/double/fake_platform.h"
#include "platform/linux/scsi_sysfs.h"
#include "tests/harness/process.h"

namespace {

namespace fs = std::filesystem;
using namespace aspi;
using platform::linux_host::count_scsi_hosts;
using platform::linux_host::generic_device;
using platform::linux_host::SysfsTopology;
using platform::linux_host::SystemLayout;

// A machine with SCSI hosts 0 and 1; 0:0:0:0 is /dev/sg0 and 1:0:0:0 is
// /dev/sg1, the second listed through the old "generic" link.
class AspiLayer : public testing::Test {
  protected:
    void SetUp() override {
        layout.sysfs = dir.path() + "/sys";
        layout.dev = "/dev";
        fs::path sys = layout.sysfs;
        fs::create_directories(sys / "class/scsi_host/host0");
        fs::create_directories(sys / "class/scsi_host/host1");
        fs::create_directories(sys / "class/scsi_device/0:0:0:0/device/scsi_generic/sg0");
        fs::create_directories(sys / "class/scsi_device/1:0:0:0/device");
        fs::create_directory_symlink("../../../class/scsi_generic/sg1",
                                     sys / "class/scsi_device/1:0:0:0/device/generic");
    }

    SRB_ExecSCSICmd request(int adapter, int target, std::uint8_t flags) {
        SRB_ExecSCSICmd srb{};
        srb.SRB_Cmd = SC_EXEC_SCSI_CMD;
        srb.SRB_HaId = static_cast<std::uint8_t>(adapter);
        srb.SRB_Target = static_cast<std::uint8_t>(target);
        srb.SRB_Flags = flags | SRB_EVENT_NOTIFY;
        srb.SRB_BufLen = sizeof data;
        srb.SRB_BufPointer = data;
        srb.SRB_SenseLen = SENSE_LEN;
        srb.SRB_CDBLen = 12;
        srb.CDBByte[0] = 0xB9;
        srb.CDBByte[11] = 0x77;
        return srb;
    }

    harness::TempDir dir;
    SystemLayout layout;
    platform::FakePlatform fake;
    std::uint8_t data[16] = {};
};

TEST_F(AspiLayer, AddressesFromSysfs) {
    EXPECT_EQ(count_scsi_hosts(layout), 2);
    EXPECT_EQ(support_info(SysfsTopology{layout}), 0x0102u);
    EXPECT_EQ(generic_device(layout, 0, 0, 0, 0), "/dev/sg0");
    EXPECT_EQ(generic_device(layout, 1, 0, 0, 0), "/dev/sg1");
    EXPECT_EQ(generic_device(layout, 1, 0, 1, 0), "");
    SystemLayout empty{dir.path() + "/nothing", "/dev"};
    EXPECT_EQ(count_scsi_hosts(empty), 0);
    EXPECT_EQ(support_info(SysfsTopology{empty}), std::uint32_t{SS_NO_ADAPTERS} << 8);
}

TEST_F(AspiLayer, CommandBecomesOnePassThroughOnTheGenericNode) {
    fake.add_device("/dev/sg1").answer_scsi([](const scsi::Command& c) {
        return platform::answer_data(c, {0xAA, 0xBB});
    });
    SRB_ExecSCSICmd srb = request(1, 0, SRB_DIR_IN);
    EXPECT_EQ(send_command(fake, SysfsTopology{layout}, &srb), SS_COMP);
    EXPECT_EQ(srb.SRB_Status, SS_COMP);
    EXPECT_EQ(data[1], 0xBB);

    auto opens = fake.calls_of(platform::Op::open);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].access, platform::kGenericRead | platform::kGenericWrite);
    auto controls = fake.calls_of(platform::Op::device_control);
    ASSERT_EQ(controls.size(), 1u);
    platform::SCSI_PASS_THROUGH_DIRECT sent = platform::pass_through_of(controls[0]);
    EXPECT_EQ(sent.CdbLength, 12);
    EXPECT_EQ(sent.Cdb[0], 0xB9);
    EXPECT_EQ(sent.Cdb[11], 0x77);
    EXPECT_EQ(sent.DataIn, platform::SCSI_IOCTL_DATA_IN);
    EXPECT_EQ(sent.DataTransferLength, sizeof data);
    EXPECT_EQ(sent.SenseInfoLength, SENSE_LEN);
    EXPECT_GT(sent.TimeOutValue, 0u);
    EXPECT_EQ(fake.open_handles(), 0);
}

TEST_F(AspiLayer, CheckConditionFillsTheSenseArea) {
    const std::vector<std::uint8_t> sense = {0xF0, 0, 0x05, 0,    0, 0, 0, 0x0A, 0,
                                             0,    0, 0,    0x20, 0, 0, 0, 0,    0};
    fake.add_device("/dev/sg1").answer_scsi([&](const scsi::Command&) {
        return platform::answer_sense(sense);
    });
    SRB_ExecSCSICmd srb = request(1, 0, SRB_DIR_IN);
    std::memset(srb.SenseArea, 0x55, sizeof srb.SenseArea);
    EXPECT_EQ(send_command(fake, SysfsTopology{layout}, &srb), SS_ERR);
    EXPECT_EQ(srb.SRB_TargStat, STATUS_CHKCOND);
    EXPECT_EQ(std::vector<std::uint8_t>(srb.SenseArea, srb.SenseArea + SENSE_LEN),
              std::vector<std::uint8_t>(sense.begin(), sense.begin() + SENSE_LEN));
    EXPECT_EQ(srb.SenseArea[SENSE_LEN], 0x55) << "no more sense than asked for";
}

TEST_F(AspiLayer, Failures) {
    fake.add_device("/dev/sg0").answer_scsi([](const scsi::Command&) {
        return platform::request_fails();
    });
    struct Row {
        const char* what;
        int adapter, target;
        std::uint8_t flags;
        std::uint8_t cdb_length;
        std::uint8_t status;
        bool opens;
    } rows[] = {
        {"host error", 0, 0, SRB_DIR_IN, 12, SS_ERR, true},
        {"no such host", 5, 0, SRB_DIR_IN, 12, SS_INVALID_HA, false},
        {"no device at the target", 0, 3, SRB_DIR_IN, 12, SS_NO_DEVICE, false},
        {"generic node that does not open", 1, 0, SRB_DIR_IN, 12, SS_NO_DEVICE, true},
        {"17-byte CDB", 0, 0, SRB_DIR_IN, 17, SS_INVALID_SRB, false},
        {"direction left to the command", 0, 0, 0, 12, SS_INVALID_SRB, false},
    };
    for (const Row& row : rows) {
        std::size_t opens_before = fake.calls_of(platform::Op::open).size();
        SRB_ExecSCSICmd srb = request(row.adapter, row.target, row.flags);
        srb.SRB_CDBLen = row.cdb_length;
        EXPECT_EQ(send_command(fake, SysfsTopology{layout}, &srb), row.status) << row.what;
        EXPECT_EQ(srb.SRB_Status, row.status) << row.what;
        EXPECT_EQ(fake.calls_of(platform::Op::open).size() - opens_before, row.opens ? 1u : 0u)
            << row.what;
    }
    SRB_ExecSCSICmd inquiry_of_adapter = request(0, 0, SRB_DIR_IN);
    inquiry_of_adapter.SRB_Cmd = SC_HA_INQUIRY;
    EXPECT_EQ(send_command(fake, SysfsTopology{layout}, &inquiry_of_adapter), SS_INVALID_CMD);
    EXPECT_EQ(send_command(fake, SysfsTopology{layout}, nullptr), SS_INVALID_SRB);
    EXPECT_EQ(fake.open_handles(), 0);
}

// Complete on return, with its event set when it asked for one; a refusal
// completes too.
TEST_F(AspiLayer, CompletedRequestSetsItsEvent) {
    fake.add_device("/dev/sg1").answer_scsi([](const scsi::Command&) { return scsi::good(); });
    struct Row {
        const char* what;
        int adapter;
        std::uint8_t flags;
        std::uint32_t status;
        bool set;
    } rows[] = {
        {"done", 1, SRB_DIR_IN | SRB_EVENT_NOTIFY, SS_COMP, true},
        {"absent adapter", 9, SRB_DIR_IN | SRB_EVENT_NOTIFY, SS_INVALID_HA, true},
        {"no notification asked for", 1, SRB_DIR_IN, SS_COMP, false},
    };
    for (const Row& row : rows) {
        platform::Event event = fake.create_event();
        SRB_ExecSCSICmd srb = request(row.adapter, 0, 0);
        srb.SRB_Flags = row.flags;
        srb.SRB_PostProc = event;
        EXPECT_EQ(send_command(fake, SysfsTopology{layout}, &srb), row.status) << row.what;
        EXPECT_EQ(fake.wait_event(event, 0),
                  row.set ? platform::WaitResult::signaled : platform::WaitResult::timeout)
            << row.what;
        fake.close_event(event);
    }
}

TEST_F(AspiLayer, NoDataBothWays) {
    fake.add_device("/dev/sg0").answer_scsi([](const scsi::Command&) { return scsi::good(); });
    SRB_ExecSCSICmd srb = request(0, 0, SRB_DIR_IN | SRB_DIR_OUT);
    EXPECT_EQ(send_command(fake, SysfsTopology{layout}, &srb), SS_COMP);
    EXPECT_EQ(fake.scsi_commands().at(0).direction, scsi::Direction::none);
}

}  // namespace
