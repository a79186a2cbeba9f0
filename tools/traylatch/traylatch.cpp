// traylatch: locks ("+") or unlocks ("-") the tray of a drive with one
// media-removal request. The lock stays after the program ends, until it is
// undone the same way.
#include "tools/traylatch/traylatch.h"

#include <cstdint>
#include <cstdio>

#include "common/console.h"
#include "platform/control_codes.h"

namespace traylatch {
namespace {

constexpr int kDone = 0;
constexpr int kFailure = -1;

struct Mode {
    bool valid;
    std::uint8_t prevent;  // 1 locks, 0 unlocks
    const char* word;
};

void print_banner() {
    std::fputs("CD-ROM lock'er for 9x/NT IOCTL drive by Tarnwick\n", stdout);
    std::fputs(" *  *  * a disc stays where it is put *  *  *\n\n", stdout);
}

int print_usage() {
    std::fputs("USAGE:\n\ttraylatch.exe \\\\.\\X: {+,-}\n", stdout);
    return kFailure;
}

// Only the first character of the mode argument counts.
Mode mode_of(char letter) {
    if (letter == '+') return {true, 1, "LOCK"};
    if (letter == '-') return {true, 0, "UNLOCK"};
    return {false, 0, nullptr};
}

bool send_media_removal(platform::Platform& platform, platform::Handle drive,
                        std::uint8_t prevent) {
    platform::PREVENT_MEDIA_REMOVAL request{prevent};
    std::uint32_t returned = 0;
    return platform.device_control(drive, platform::IOCTL_CDROM_MEDIA_REMOVAL, &request,
                                   sizeof request, nullptr, 0, &returned);
}

}  // namespace

int traylatch_main(platform::Platform& platform, int argc, char** argv) {
    print_banner();
    if (argc < 3) return print_usage();
    const char* device_name = argv[1];
    char letter = argv[2][0];
    Mode mode = mode_of(letter);
    if (!mode.valid) {
        std::fflush(stdout);
        cdkit::err_line(stderr, cdkit::Bell::no, ": in arg %c", letter);
        return kFailure;
    }

    // The handle is left to the end of the process, which closes it.
    platform::Handle drive = platform.open(device_name, platform::kGenericRead,
                                           platform::kShareRead, platform::kNoFlags);
    if (drive == platform::kInvalidHandle) {
        cdkit::err_line(stdout, cdkit::Bell::no, ": get CD-ROM");
        return kFailure;
    }
    std::printf("try to %s drive %s...", mode.word, device_name);
    std::fflush(stdout);
    if (!send_media_removal(platform, drive, mode.prevent)) {
        cdkit::err_line(stdout, cdkit::Bell::yes, ":");
        return kFailure;
    }
    std::fputs("+OK\n", stdout);
    return kDone;
}

}  // namespace traylatch
