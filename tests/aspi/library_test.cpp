// The built libwnaspi32.so on this machine. It only ever addresses an
// adapter that is not there, so no command reaches a real device.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "aspi/layer.h"
#include "scsi/aspi.h"
#include "tests/harness/process.h"

namespace {

class AspiLibrary : public testing::Test {
  protected:
    void SetUp() override {
        library = dlopen((harness::bin_dir() + "/libwnaspi32.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
    }
    void TearDown() override {
        if (library) dlclose(library);
    }
    void* library = nullptr;
};

TEST_F(AspiLibrary, ExportsOnlyItsEntryPoints) {
    EXPECT_NE(dlsym(library, aspi::kSendCommandEntry), nullptr);
    EXPECT_NE(dlsym(library, aspi::kSupportInfoEntry), nullptr);
    EXPECT_EQ(dlsym(library, "_ZN4host8platformEv"), nullptr) << "host::platform() leaked";
}

TEST_F(AspiLibrary, AdaptersAreThisMachinesScsiHosts) {
    auto info =
        reinterpret_cast<aspi::GetASPI32SupportInfoFn>(dlsym(library, aspi::kSupportInfoEntry));
    EXPECT_EQ(info(), aspi::support_info(platform::host_scsi_topology()));
}

TEST_F(AspiLibrary, AbsentAdapter) {
    int absent = 255;
    while (absent > 0 && platform::host_scsi_topology().adapter_present(absent)) --absent;
    ASSERT_FALSE(platform::host_scsi_topology().adapter_present(absent));
    auto send =
        reinterpret_cast<aspi::SendASPI32CommandFn>(dlsym(library, aspi::kSendCommandEntry));
    aspi::SRB_ExecSCSICmd srb{};
    srb.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
    srb.SRB_HaId = static_cast<std::uint8_t>(absent);
    srb.SRB_CDBLen = 6;
    EXPECT_EQ(send(&srb), aspi::SS_INVALID_HA);
    EXPECT_EQ(srb.SRB_Status, aspi::SS_INVALID_HA);
}

}  // namespace
