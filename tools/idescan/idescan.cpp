// idescan: prints the model name of every IDE device that answers the
// identify request behind SCSI ports 0 and 1, drives 0 and 1 of each.
#include "tools/idescan/idescan.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/byte_order.h"
#include "common/console.h"
#include "platform/control_codes.h"
#include "scsi/commands.h"

namespace idescan {
namespace {

namespace mp = platform::miniport;

constexpr int kDone = 0;
constexpr int kPorts = 2;
constexpr int kDrivesPerPort = 2;

constexpr std::uint32_t kTimeoutSeconds = 10000;
constexpr char kSignature[] = "SCSIDISK";
// The model number: identify words 27 to 46.
constexpr std::size_t kModelOffset = mp::kIdentifyDataOffset + 27 * 2;
constexpr std::size_t kModelWords = 20;

using RequestBuffer = std::uint8_t[mp::kReplyLength];

// A fresh request each time, so nothing of an earlier reply is left to read.
void fill_identify_request(RequestBuffer& buffer, int drive) {
    std::memset(buffer, 0, sizeof buffer);
    cdkit::put_le32(buffer, mp::kHeaderLength);
    std::memcpy(buffer + mp::kSignatureOffset, kSignature, 8);
    cdkit::put_le32(buffer + mp::kTimeoutOffset, kTimeoutSeconds);
    cdkit::put_le32(buffer + mp::kControlCodeOffset, platform::IOCTL_SCSI_MINIPORT_IDENTIFY);
    cdkit::put_le32(buffer + mp::kLengthOffset, mp::kReplyLength - mp::kHeaderLength);
    buffer[mp::kCommandOffset] = scsi::kAtaIdentifyDevice;
    buffer[mp::kDriveNumberOffset] = static_cast<std::uint8_t>(drive);
}

bool identify(platform::Platform& platform, platform::Handle port, RequestBuffer& buffer) {
    std::uint32_t returned = 0;
    return platform.device_control(port, platform::IOCTL_SCSI_MINIPORT, buffer, mp::kRequestLength,
                                   buffer, mp::kReplyLength, &returned);
}

// Each identify word holds its first character in the high byte.
void print_model(const RequestBuffer& buffer) {
    for (std::size_t word = 0; word < kModelWords; ++word) {
        const std::uint8_t* low = buffer + kModelOffset + 2 * word;
        std::putchar(low[1]);
        std::putchar(low[0]);
    }
    std::putchar('\n');
}

}  // namespace

int idescan_main(platform::Platform& platform, int /*argc*/, char** /*argv*/) {
    for (int port_number = 0; port_number < kPorts; ++port_number) {
        char port_name[20];
        std::snprintf(port_name, sizeof port_name, "\\\\.\\Scsi%d:", port_number);
        platform::Handle port =
            platform.open(port_name, platform::kGenericRead | platform::kGenericWrite,
                          platform::kShareRead | platform::kShareWrite, platform::kNoFlags);
        if (port == platform::kInvalidHandle) {
            cdkit::err_line(stdout, cdkit::Bell::no, ": Unable to open ScsiPort%d", port_number);
            return kDone;
        }
        for (int drive = 0; drive < kDrivesPerPort; ++drive) {
            RequestBuffer buffer;
            fill_identify_request(buffer, drive);
            // A model whose second character is zero counts as no answer.
            if (identify(platform, port, buffer) && buffer[kModelOffset] != 0) print_model(buffer);
        }
        platform.close(port);
    }
    return kDone;
}

}  // namespace idescan
