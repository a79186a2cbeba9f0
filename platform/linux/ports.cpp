// Port output to the IDE controllers. Opening "\\.\giveio" stands for the
// driver that granted a process port access: here it asks the kernel for the
// primary and secondary controllers' command blocks (root only), and the grant
// lasts for the rest of the process, as the driver's did. Only x86 has ports.
#include "platform/linux/open_device.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define CDKIT_HAS_PORTS 1
#else
#define CDKIT_HAS_PORTS 0
#endif

namespace platform::linux_host {

namespace {

struct PortRange {
    std::uint16_t first;
    std::uint16_t count;
};
constexpr PortRange kIdeCommandBlocks[] = {{0x1F0, 8}, {0x170, 8}};

bool granted = false;

bool in_granted_range(std::uint16_t port) {
    for (const PortRange& range : kIdeCommandBlocks) {
        if (port >= range.first && port - range.first < range.count) return true;
    }
    return false;
}

}  // namespace

bool open_port_access(OpenDevice& device) {
#if CDKIT_HAS_PORTS
    for (const PortRange& range : kIdeCommandBlocks) {
        if (ioperm(range.first, range.count, 1) != 0) return false;
    }
    granted = true;
    device.kind = DeviceKind::port_access;
    return true;
#else
    (void)device;
    return false;
#endif
}

void port_out(std::uint16_t port, std::uint8_t value) {
    // Without the grant the instruction would kill the process; a write the
    // grant does not cover is dropped instead.
    if (!granted || !in_granted_range(port)) return;
#if CDKIT_HAS_PORTS
    outb(value, port);
#else
    (void)value;
#endif
}

}  // namespace platform::linux_host
