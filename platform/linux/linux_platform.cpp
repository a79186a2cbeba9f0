// Files and devices: open, read, seek, close, and device control requests
// dispatched to their families.
#include "platform/linux/linux_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstring>

#include "platform/control_codes.h"

namespace platform::linux_host {

namespace {

// Device names with no file behind them, matched without regard to case as
// the system they come from does.
constexpr char kScsiPortPrefix[] = "\\\\.\\Scsi";
constexpr char kPortAccessName[] = "\\\\.\\giveio";

bool starts_with_nocase(const char* text, const char* prefix) {
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

DeviceKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return DeviceKind::regular_file;
    if (S_ISBLK(mode)) return DeviceKind::block_device;
    if (S_ISCHR(mode)) return DeviceKind::char_device;
    return DeviceKind::other;
}

// Every open is non-blocking: the CD-ROM driver refuses a plain read-write
// open of a drive that cannot write, and a blocking open of an empty drive
// waits for a disc (or closes an open tray). Once open, the descriptor blocks
// again, so that reads behave as the programs expect.
bool open_path(const char* name, std::uint32_t access, std::uint32_t flags, OpenDevice& device) {
    bool reads = (access & kGenericRead) != 0;
    bool writes = (access & kGenericWrite) != 0;
    int mode = reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    mode |= O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (flags & kFlagNoBuffering) mode |= O_DIRECT;

    int fd = ::open(name, mode);
    if (fd < 0) return false;
    struct stat status;
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(fd);
        return false;
    }
    int file_flags = fcntl(fd, F_GETFL);
    if (file_flags >= 0) fcntl(fd, F_SETFL, file_flags & ~O_NONBLOCK);
    device.fd = fd;
    device.kind = kind_of(status.st_mode);
    return true;
}

bool is_cdrom_request(std::uint32_t code) {
    return code == IOCTL_CDROM_GET_DRIVE_GEOMETRY || code == IOCTL_CDROM_MEDIA_REMOVAL ||
           code == IOCTL_STORAGE_EJECT_MEDIA || code == IOCTL_STORAGE_LOAD_MEDIA;
}

}  // namespace

OpenDevice* LinuxPlatform::find(Handle handle) {
    auto found = devices_.find(handle);
    return found == devices_.end() ? nullptr : &found->second;
}

Handle LinuxPlatform::open(const char* name, std::uint32_t access, std::uint32_t /*share*/,
                           std::uint32_t flags) {
    // Sharing modes have no counterpart in a Linux open; they are not checked.
    if (name == nullptr) return kInvalidHandle;
    OpenDevice device;
    if (starts_with_nocase(name, kScsiPortPrefix)) {
        if (!open_scsi_port(name, device)) return kInvalidHandle;
        device.kind = DeviceKind::scsi_port;
    } else if (strcasecmp(name, kPortAccessName) == 0) {
        if (!open_port_access(device)) return kInvalidHandle;
    } else if (!open_path(name, access, flags, device)) {
        return kInvalidHandle;
    }
    Handle handle = next_handle_++;
    devices_.emplace(handle, device);
    return handle;
}

bool LinuxPlatform::close(Handle handle) {
    auto found = devices_.find(handle);
    if (found == devices_.end()) return false;
    bool closed = found->second.fd < 0 || ::close(found->second.fd) == 0;
    devices_.erase(found);
    return closed;
}

bool LinuxPlatform::read(Handle handle, void* buffer, std::uint32_t length,
                         std::uint32_t* bytes_read) {
    std::uint32_t ignored;
    if (bytes_read == nullptr) bytes_read = &ignored;
    *bytes_read = 0;
    OpenDevice* device = find(handle);
    if (device == nullptr || device->fd < 0) return false;
    // A file gives all it has up to the end; a device may answer in parts.
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::uint32_t total = 0;
    while (total < length) {
        ssize_t n = ::read(device->fd, bytes + total, length - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // What came before the error is delivered; the next read reports it.
            *bytes_read = total;
            return total > 0;
        }
        if (n == 0) break;
        total += static_cast<std::uint32_t>(n);
    }
    *bytes_read = total;
    return true;
}

bool LinuxPlatform::seek(Handle handle, std::int64_t position) {
    OpenDevice* device = find(handle);
    if (device == nullptr || device->fd < 0 || position < 0) return false;
    return lseek(device->fd, static_cast<off_t>(position), SEEK_SET) >= 0;
}

bool LinuxPlatform::device_control(Handle handle, std::uint32_t code, const void* input,
                                   std::uint32_t input_length, void* output,
                                   std::uint32_t output_length, std::uint32_t* returned) {
    std::uint32_t ignored;
    if (returned == nullptr) returned = &ignored;
    *returned = 0;
    OpenDevice* device = find(handle);
    if (device == nullptr) return false;
    ControlRequest request{code, input, input_length, output, output_length, returned};
    if (code == IOCTL_SCSI_PASS_THROUGH_DIRECT) return pass_through(*device, request);
    if (code == IOCTL_SCSI_MINIPORT) return miniport_control(*device, request);
    if (is_cdrom_request(code)) return cdrom_control(*device, request);
    return false;
}

void LinuxPlatform::port_out(std::uint16_t port, std::uint8_t value) {
    linux_host::port_out(port, value);
}

}  // namespace platform::linux_host
