// spindown: puts one IDE device to sleep by writing the ATA command SLEEP
// straight to its controller's registers, past every driver of the disk.
// Port output needs the grant that opening the port access device gives.
#include "tools/spindown/spindown.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/console.h"

namespace spindown {
namespace {

constexpr int kDone = 0;
constexpr int kFailure = -1;

constexpr std::uint16_t kPrimaryBase = 0x1F0;
constexpr std::uint16_t kSecondaryBase = 0x170;
constexpr std::uint16_t kDeviceHeadRegister = 6;
constexpr std::uint16_t kCommandRegister = 7;
constexpr std::uint8_t kAtaSleep = 0xE6;
constexpr std::uint32_t kSelectSettleMs = 10;
constexpr char kPortAccessDevice[] = "\\\\.\\giveio";

int print_usage() {
    std::fputs(
        "USAGE: SPINDOWN.EXE {P,S}{M,S}\n"
        "P - Primary controller\n"
        "S - Secondary controller\n"
        "M - Master device\n"
        "S - Slayer device\n\n"
        "for example: SPINDOWN.EXE SM  - turn off secondary master\n",
        stderr);
    return kFailure;
}

int report_bad_letter(char letter) {
    cdkit::err_line(stderr, cdkit::Bell::no, ": %c", letter);
    return kFailure;
}

// The grant outlives the handle, which is closed at once.
bool gain_port_access(platform::Platform& platform) {
    platform::Handle access = platform.open(kPortAccessDevice, platform::kGenericRead,
                                            platform::kShareNone, platform::kAttributeNormal);
    if (access == platform::kInvalidHandle) return false;
    platform.close(access);
    return true;
}

}  // namespace

int spindown_main(platform::Platform& platform, int argc, char** argv) {
    if (argc < 2) return print_usage();
    const char* arg = argv[1];
    if (std::strlen(arg) < 2) {
        cdkit::err_line(stderr, cdkit::Bell::no, ": incorrect arg");
        return kFailure;
    }
    std::uint16_t base;
    if (arg[0] == 'P') {
        base = kPrimaryBase;
    } else if (arg[0] == 'S') {
        base = kSecondaryBase;
    } else {
        return report_bad_letter(arg[0]);
    }
    std::uint8_t device;
    if (arg[1] == 'M') {
        device = 0;
    } else if (arg[1] == 'S') {
        device = 1;
    } else {
        return report_bad_letter(arg[1]);
    }

    if (!gain_port_access(platform)) {
        std::fputs("Couldn't access giveio device\n", stdout);
        return kFailure;
    }
    platform.port_out(base + kDeviceHeadRegister, static_cast<std::uint8_t>(device << 4));
    platform.sleep(kSelectSettleMs);
    platform.port_out(base + kCommandRegister, kAtaSleep);
    return kDone;
}

}  // namespace spindown
