// Port output to the IDE controllers. Opening "\\.\giveio" is what makes the
// giveio driver grant the process direct port access; from then on the x86
// `out` instruction reaches the controller. Until then it would fault, so a
// write without the grant, or outside the controllers' command blocks, is
// dropped.
#include <cstring>

#include "platform/windows/windows_platform.h"

namespace platform::windows_host {

namespace {

struct PortRange {
    std::uint16_t first;
    std::uint16_t count;
};
constexpr PortRange kIdeCommandBlocks[] = {{0x1F0, 8}, {0x170, 8}};
constexpr char kPortAccessName[] = "\\\\.\\giveio";

bool granted = false;

bool in_granted_range(std::uint16_t port) {
    for (const PortRange& range : kIdeCommandBlocks) {
        if (port >= range.first && port - range.first < range.count) return true;
    }
    return false;
}

bool same_letters(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(*a) != lower(*b)) return false;
    }
    return *a == *b;
}

}  // namespace

bool is_port_access_name(const char* name) {
    return name != nullptr && same_letters(name, kPortAccessName);
}

void port_access_granted() {
    granted = true;
}

void write_port(std::uint16_t port, std::uint8_t value) {
    if (!granted || !in_granted_range(port)) return;
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

}  // namespace platform::windows_host
