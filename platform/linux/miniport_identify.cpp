// "\\.\ScsiN:" names SCSI host N; IOCTL_SCSI_MINIPORT with
// IOCTL_SCSI_MINIPORT_IDENTIFY asks drive d behind it for its ATA
// identification. libata puts a parallel-ATA channel's master and slave at
// targets 0 and 1 of channel 0, so drive d is the device at N:0:d:0, and
// IDENTIFY DEVICE reaches it as ATA PASS-THROUGH(16) through its SCSI generic
// node. An ATAPI drive aborts IDENTIFY DEVICE, so the request fails for it,
// as for a drive that is not there.
#include "platform/linux/miniport_identify.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <strings.h>
#include <cstring>

#include "common/byte_order.h"
#include "platform/control_codes.h"
#include "platform/linux/scsi_sysfs.h"
#include "platform/linux/sg_io.h"
#include "scsi/commands.h"
#include "scsi/sense.h"

namespace platform::linux_host {

namespace {

using namespace miniport;

constexpr char kPortPrefix[] = "\\\\.\\Scsi";
constexpr char kSignature[8] = {'S', 'C', 'S', 'I', 'D', 'I', 'S', 'K'};
// SENDCMDOUTPARAMS ahead of the identify data: buffer size and driver status.
constexpr std::uint32_t kReplyHeadLength = kIdentifyDataOffset - kHeaderLength;
constexpr std::uint8_t kSenseCapacity = 32;
struct IdentifyRequest {
    std::uint8_t header[kHeaderLength];
    std::uint32_t timeout_seconds;
    int drive;
};

// The request as a miniport would check it: our header and signature, the
// identify code, IDENTIFY DEVICE in the command register, and room for the
// whole reply in the output.
bool read_identify_request(const ControlRequest& request, IdentifyRequest& ask) {
    if (request.input == nullptr || request.input_length < kRequestLength) return false;
    const auto* in = static_cast<const std::uint8_t*>(request.input);
    std::uint32_t header_length = cdkit::get_le32(in);
    std::uint32_t length = cdkit::get_le32(in + kLengthOffset);
    if (header_length != kHeaderLength) return false;
    if (std::memcmp(in + kSignatureOffset, kSignature, sizeof kSignature) != 0) return false;
    if (cdkit::get_le32(in + kControlCodeOffset) != IOCTL_SCSI_MINIPORT_IDENTIFY) return false;
    if (in[kCommandOffset] != scsi::kAtaIdentifyDevice) return false;
    if (length < kReplyHeadLength + kIdentifyDataLength) return false;
    if (request.output == nullptr ||
        request.output_length < std::uint64_t{header_length} + length) {
        return false;
    }
    std::memcpy(ask.header, in, kHeaderLength);
    ask.timeout_seconds = cdkit::get_le32(in + kTimeoutOffset);
    ask.drive = in[kDriveNumberOffset];
    return true;
}

bool identify_device(const std::string& node, std::uint32_t timeout_seconds,
                     std::uint8_t (&data)[kIdentifyDataLength]) {
    // The kernel passes an ATA command only for a process with CAP_SYS_RAWIO,
    // whatever the node was opened for; reading is all the open needs.
    int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    std::array<std::uint8_t, 16> cdb = scsi::cmd::ata_pass_through_in(scsi::kAtaIdentifyDevice);
    PassThrough pass_through;
    pass_through.command.cdb = cdb;
    pass_through.command.direction = scsi::Direction::in;
    pass_through.command.data_in = data;
    pass_through.sense_capacity = kSenseCapacity;
    pass_through.timeout_seconds = timeout_seconds;
    scsi::Outcome outcome;
    sg_io_hdr_t header = sg_io_header(pass_through, outcome);
    bool sent = ioctl(fd, SG_IO, &header) == 0;
    ::close(fd);
    if (!sent) return false;
    sg_io_outcome(header, outcome);
    return outcome.delivered && outcome.status == scsi::kStatusGood &&
           outcome.transferred == kIdentifyDataLength;
}

// SENDCMDOUTPARAMS after the caller's header: the data's size, a clean driver
// status, the identify data. Input and output may be one buffer.
void write_identify_reply(const ControlRequest& request, const IdentifyRequest& ask,
                          const std::uint8_t (&data)[kIdentifyDataLength]) {
    auto* out = static_cast<std::uint8_t*>(request.output);
    std::memcpy(out, ask.header, kHeaderLength);
    cdkit::put_le32(out + kReturnCodeOffset, 0);
    cdkit::put_le32(out + kBufferSizeOffset, kIdentifyDataLength);
    std::memset(out + kBufferSizeOffset + 4, 0, kIdentifyDataOffset - kBufferSizeOffset - 4);
    std::memcpy(out + kIdentifyDataOffset, data, kIdentifyDataLength);
    *request.returned = kIdentifyDataOffset + kIdentifyDataLength;
}

}  // namespace

int scsi_port_number(const char* name) {
    std::size_t prefix = std::strlen(kPortPrefix);
    if (name == nullptr || strncasecmp(name, kPortPrefix, prefix) != 0) return -1;
    const char* digit = name + prefix;
    constexpr int kMostDigits = 6;
    int number = 0;
    int count = 0;
    for (; *digit >= '0' && *digit <= '9' && count < kMostDigits; ++digit, ++count) {
        number = number * 10 + (*digit - '0');
    }
    bool ends_with_colon = digit[0] == ':' && digit[1] == '\0';
    return count > 0 && ends_with_colon ? number : -1;
}

bool open_scsi_port(const char* name, OpenDevice& device) {
    int port = scsi_port_number(name);
    if (port < 0) return false;
    if (!scsi_host_present(SystemLayout{}, port)) return false;
    device.scsi_host = port;
    return true;
}

bool miniport_control(OpenDevice& device, const ControlRequest& request) {
    if (device.kind != DeviceKind::scsi_port || request.code != IOCTL_SCSI_MINIPORT) return false;
    IdentifyRequest ask;
    if (!read_identify_request(request, ask)) return false;
    std::string node = generic_device(SystemLayout{}, device.scsi_host, 0, ask.drive, 0);
    if (node.empty()) return false;
    std::uint8_t data[kIdentifyDataLength];
    if (!identify_device(node, ask.timeout_seconds, data)) return false;
    write_identify_reply(request, ask, data);
    return true;
}

}  // namespace platform::linux_host
