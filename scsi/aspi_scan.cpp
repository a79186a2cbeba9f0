// The INQUIRY scan over every ASPI address: the device list, or the first
// device whose inquiry text holds a name.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "scsi/commands.h"
#include "scsi/transport.h"

namespace scsi {

namespace {

constexpr int kAdapters = 16;
constexpr int kTargets = 8;
constexpr std::size_t kInquiryDataSize = 255;
constexpr std::size_t kTextSize = 256;
// The text starts at the vendor identification and spans at least this much.
constexpr std::size_t kTextOffset = 8;
constexpr std::size_t kMinTextLength = 48;
constexpr std::uint8_t kDeviceTypeMask = 0x1F;

void inquiry_text(const std::uint8_t* inquiry, char* text) {
    std::size_t length = std::max<std::size_t>(inquiry[4], kMinTextLength);
    length = std::min(length, kInquiryDataSize - kTextOffset);
    std::memcpy(text, inquiry + kTextOffset, length);
    text[length] = '\0';
}

}  // namespace

int aspi_scan(Transport& transport, const char* name, std::optional<AspiAddress>* match) {
    if (aspi_bind(transport) == kAspiUnavailable) return kAspiUnavailable;
    constexpr Packet cdb = cmd::inquiry(kInquiryDataSize);
    if ((transport.support_info() & 0xFF) == 0) return 0;
    if (name == nullptr) std::fputs("\n", stdout);

    std::uint8_t inquiry[kInquiryDataSize];
    char text[kTextSize];
    for (int adapter = 0; adapter < kAdapters; ++adapter) {
        for (int target = 0; target < kTargets; ++target) {
            // Cleared each time, so the text holds only what this device returned.
            std::memset(inquiry, 0, sizeof inquiry);
            if (aspi_execute(transport, adapter, target, cdb.data(), cdb.size(), nullptr, inquiry,
                             sizeof inquiry, aspi::SRB_DIR_IN) != aspi::SS_COMP) {
                continue;
            }
            inquiry_text(inquiry, text);
            if (name == nullptr) {
                std::printf("%d.%d <-- %s (%d)\n", adapter, target, text,
                            inquiry[0] & kDeviceTypeMask);
            } else if (std::strstr(text, name) != nullptr) {
                *match = AspiAddress{adapter, target};
                return 1;
            }
        }
    }
    return 1;
}

}  // namespace scsi
