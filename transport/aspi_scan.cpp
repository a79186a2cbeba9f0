// The INQUIRY scan over every ASPI address: the device list, or the first
// device whose inquiry text holds a name.
#include <algorithm>
#include <cstring>

#include "scsi/commands.h"
#include "transport/transport.h"

namespace transport {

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
    constexpr scsi::Packet cdb = scsi::cmd::inquiry(kInquiryDataSize);
    if ((transport.support_info() & 0xFF) == 0) return 0;
    if (name == nullptr) transport.tell({Notice::Kind::list_begins});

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
                Notice listed{Notice::Kind::device_listed};
                listed.address = {adapter, target};
                listed.text = text;
                listed.device_type = inquiry[0] & kDeviceTypeMask;
                transport.tell(listed);
            } else if (std::strstr(text, name) != nullptr) {
                *match = AspiAddress{adapter, target};
                return 1;
            }
        }
    }
    return 1;
}

}  // namespace transport
