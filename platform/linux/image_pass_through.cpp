// A pass-through request on a handle that names a regular file goes to the
// drive emulated over that disc image, which answers it as a drive would.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "common/console.h"
#include "platform/linux/pass_through.h"
#include "vdrive/drive.h"

namespace platform::linux_host {

namespace {

// A program opens its drive again for every command; saying once why a file
// is no drive is enough.
void report_refusal(const char* name, const std::string& why) {
    static std::set<std::string> reported;
    if (reported.insert(name).second)
        cdkit::err_line(stderr, cdkit::Bell::no, ": %s %s", name, why.c_str());
}

}  // namespace

bool open_image_drive(const char* name, OpenDevice& device) {
    auto disc = std::make_shared<vdrive::Disc>();
    std::string why;
    if (!vdrive::open_disc(name, *disc, why)) {
        report_refusal(name, why);
        return false;
    }
    // The handle still reads the file as it stands; the drive never writes it,
    // so an image the user may only read serves as well.
    int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    device.fd = fd;
    device.kind = DeviceKind::regular_file;
    device.disc = std::move(disc);
    return true;
}

ScsiOutcome image_command(OpenDevice& device, const ScsiCommand& command) {
    // A file opened only for reading is no drive: nothing answers.
    if (!device.disc) return {};
    bool data_in = command.direction == DataDirection::in;
    vdrive::Reply reply =
        vdrive::execute(*device.disc, command.cdb, command.cdb_length,
                        data_in ? static_cast<std::uint8_t*>(command.data) : nullptr,
                        data_in ? command.data_length : 0);
    // Every command the drive carries out sends data to the host or none;
    // given data to take instead, it would fail on the bus, with no status.
    if (command.direction == DataDirection::out && reply.status == vdrive::kStatusGood) return {};
    ScsiOutcome outcome;
    outcome.delivered = true;
    outcome.status = reply.status;
    outcome.transferred = reply.transferred;
    if (reply.status == vdrive::kStatusCheckCondition && command.sense != nullptr) {
        outcome.sense_length = static_cast<std::uint8_t>(
            std::min<std::size_t>(vdrive::kSenseSize, command.sense_capacity));
        std::memcpy(command.sense, reply.sense, outcome.sense_length);
    }
    return outcome;
}

}  // namespace platform::linux_host
