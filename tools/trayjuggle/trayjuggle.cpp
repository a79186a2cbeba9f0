// trayjuggle: ejects and loads a drive's tray a given number of times,
// pausing after each movement, behind a progress bar redrawn in place.
#include "tools/trayjuggle/trayjuggle.h"

#include <cstdint>
#include <cstdio>

#include "common/console.h"
#include "common/numbers.h"
#include "platform/control_codes.h"
#include "tools/trayjuggle/progress_bar.h"

namespace trayjuggle {
namespace {

constexpr int kDone = 0;
constexpr int kFailure = -1;

constexpr std::uint32_t kPauseMs = 100;

int print_usage() {
    std::fputs("USAGE:trayjuggle.exe \\\\.\\X: [N_TRY_TO_EJECT]\n", stdout);
    std::fputs("for example trayjuggle.exe \\\\.\\G: 13\n", stdout);
    return kFailure;
}

// The leading newline ends the bar's line on the console.
int report_failure(const char* movement) {
    std::fflush(stdout);
    std::fputs("\n", stderr);
    cdkit::err_line(stderr, cdkit::Bell::yes, ": %s failed", movement);
    return kFailure;
}

bool move_tray(platform::Platform& platform, platform::Handle drive, std::uint32_t code) {
    std::uint32_t returned = 0;
    bool moved = platform.device_control(drive, code, nullptr, 0, nullptr, 0, &returned);
    if (moved) platform.sleep(kPauseMs);
    return moved;
}

}  // namespace

int trayjuggle_main(platform::Platform& platform, int argc, char** argv) {
    if (argc < 2) return print_usage();
    const char* device_name = argv[1];
    // The handle is left to the end of the process, which closes it.
    platform::Handle drive = platform.open(device_name, platform::kGenericRead,
                                           platform::kShareRead, platform::kNoFlags);
    if (drive == platform::kInvalidHandle) {
        cdkit::err_line(stderr, cdkit::Bell::yes, ": open device %s", device_name);
        return kFailure;
    }
    std::int32_t n = argc > 2 ? cdkit::read_decimal_clamping(argv[2]) : 1;

    for (std::int64_t i = 1; i <= n; ++i) {
        draw_bar(i, n);
        if (!move_tray(platform, drive, platform::IOCTL_STORAGE_EJECT_MEDIA)) {
            return report_failure("eject");
        }
        if (!move_tray(platform, drive, platform::IOCTL_STORAGE_LOAD_MEDIA)) {
            return report_failure("load");
        }
    }
    std::fputs("\n", stdout);
    return kDone;
}

}  // namespace trayjuggle
