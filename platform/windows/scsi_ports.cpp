// The SCSI ports of this machine, through the system's own requests.
#include "platform/windows/scsi_ports.h"

#include <vector>

// ntddscsi.h builds on the Win32 headers and their control-code macros;
// nothing here uses our own names for those codes.
#include "platform/windows/win32.h"

#include <winioctl.h>

#include <ntddscsi.h>

namespace platform::windows_host {

namespace {

// Ports are numbered from 0; a gap is possible, so a few past the last one
// found are tried.
constexpr int kMostPorts = 64;
constexpr DWORD kInquiryReplySize = 16384;

class OpenPort {
  public:
    explicit OpenPort(const std::string& name, DWORD access = GENERIC_READ | GENERIC_WRITE)
        : handle_(CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr)) {}
    ~OpenPort() {
        if (is_open()) CloseHandle(handle_);
    }
    OpenPort(const OpenPort&) = delete;
    OpenPort& operator=(const OpenPort&) = delete;
    bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

// The drive letter ("\\.\X:") whose SCSI address is this one, or "".
std::string drive_at(int port, int target, int lun) {
    DWORD letters = GetLogicalDrives();
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        if (!(letters & (1u << (letter - 'A')))) continue;
        const char root[] = {letter, ':', '\\', '\0'};
        UINT type = GetDriveTypeA(root);
        if (type != DRIVE_CDROM && type != DRIVE_FIXED && type != DRIVE_REMOVABLE) continue;
        std::string name = std::string("\\\\.\\") + letter + ":";
        // No access rights are needed to ask for the address.
        OpenPort drive(name, 0);
        if (!drive.is_open()) continue;
        SCSI_ADDRESS address{};
        DWORD returned = 0;
        if (DeviceIoControl(drive.get(), IOCTL_SCSI_GET_ADDRESS, nullptr, 0, &address,
                            sizeof address, &returned, nullptr) &&
            returned >= sizeof address && address.PortNumber == port && address.PathId == 0 &&
            address.TargetId == target && address.Lun == lun) {
            return name;
        }
    }
    return {};
}

}  // namespace

int PortTopology::adapter_count() const {
    int count = 0;
    for (int port = 0; port < kMostPorts; ++port) {
        if (adapter_present(port)) ++count;
    }
    return count;
}

bool PortTopology::adapter_present(int adapter) const {
    return adapter >= 0 && OpenPort(port_name(adapter)).is_open();
}

std::string PortTopology::device_name(int adapter, int target, int lun) const {
    OpenPort port(port_name(adapter));
    if (!port.is_open()) return {};
    std::vector<std::uint8_t> reply(kInquiryReplySize);
    DWORD returned = 0;
    if (!DeviceIoControl(port.get(), IOCTL_SCSI_GET_INQUIRY_DATA, nullptr, 0, reply.data(),
                         kInquiryReplySize, &returned, nullptr)) {
        return {};
    }
    std::optional<ListedUnit> unit = find_listed_unit(reply.data(), returned, target, lun);
    if (!unit) return {};
    return unit->claimed ? drive_at(adapter, target, lun) : port_name(adapter);
}

}  // namespace platform::windows_host
