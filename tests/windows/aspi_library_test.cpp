// The built WNASPI32.DLL on this machine. It only ever addresses an adapter
// that is not there, so no command reaches a real device.
#include <gtest/gtest.h>

#include <string>

#include "aspi/layer.h"
#include "platform/platform.h"
#include "platform/scsi_topology.h"
#include "scsi/aspi.h"
#include "tests/harness/process.h"

namespace {

class AspiDll : public testing::Test {
  protected:
    void SetUp() override {
        std::string path = harness::bin_dir() + "/WNASPI32.DLL";
        platform::Library library = platform::os().load_library(path.c_str());
        ASSERT_NE(library, nullptr) << path;
        send_ = reinterpret_cast<aspi::SendASPI32CommandFn>(
            platform::os().find_entry(library, aspi::kSendCommandEntry));
        info_ = reinterpret_cast<aspi::GetASPI32SupportInfoFn>(
            platform::os().find_entry(library, aspi::kSupportInfoEntry));
        ASSERT_NE(send_, nullptr);
        ASSERT_NE(info_, nullptr);
        EXPECT_EQ(platform::os().find_entry(library, "_ZN8platform4hostEv"), nullptr);
    }
    aspi::SendASPI32CommandFn send_ = nullptr;
    aspi::GetASPI32SupportInfoFn info_ = nullptr;
};

TEST_F(AspiDll, AdaptersAreThisMachinesScsiPorts) {
    EXPECT_EQ(info_(), aspi::support_info(platform::host_scsi_topology()));
}

// Done on return, with the caller's event set as ASPI promises.
TEST_F(AspiDll, AbsentAdapterEndsTheRequestAndSetsItsEvent) {
    int absent = 255;
    while (absent > 0 && platform::host_scsi_topology().adapter_present(absent)) --absent;
    ASSERT_FALSE(platform::host_scsi_topology().adapter_present(absent));
    platform::Event event = platform::os().create_event();
    ASSERT_NE(event, nullptr);
    aspi::SRB_ExecSCSICmd srb{};
    srb.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
    srb.SRB_HaId = static_cast<std::uint8_t>(absent);
    srb.SRB_Flags = aspi::SRB_EVENT_NOTIFY;
    srb.SRB_CDBLen = 6;
    srb.SRB_PostProc = event;
    EXPECT_EQ(send_(&srb), aspi::SS_INVALID_HA);
    EXPECT_EQ(srb.SRB_Status, aspi::SS_INVALID_HA);
    EXPECT_EQ(platform::os().wait_event(event, 0), platform::WaitResult::signaled);
    platform::os().close_event(event);
}

TEST_F(AspiDll, UnknownCommandIsRefused) {
    aspi::SRB_ExecSCSICmd srb{};
    srb.SRB_Cmd = aspi::SC_RESET_DEV;
    EXPECT_EQ(send_(&srb), aspi::SS_INVALID_CMD);
}

}  // namespace
