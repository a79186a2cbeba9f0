// The way in: a device string to a route, and the readiness probe.
#include <cstdio>
#include <cstring>

#include "platform/control_codes.h"
#include "scsi/commands.h"
#include "transport/device_string.h"
#include "transport/transport.h"

namespace transport {

namespace {

constexpr std::uint32_t kProbePauseMs = 600;
constexpr int kProbes = 4;

// The found address replaces the name when the buffer holds it.
void write_address(std::span<char> device, AspiAddress address) {
    char text[24];
    int length = std::snprintf(text, sizeof text, "%d.%d", address.adapter, address.target);
    if (length > 0 && static_cast<std::size_t>(length) < device.size()) {
        std::memcpy(device.data(), text, static_cast<std::size_t>(length) + 1);
    }
}

// What a direction code means on each route.
struct DirectionCodes {
    std::uint8_t aspi_bit;  // SRB_Flags
    std::uint8_t data_in;   // the pass-through request's DataIn
};

std::optional<DirectionCodes> direction_codes(char direction) {
    if (direction == kDataIn) return DirectionCodes{aspi::SRB_DIR_IN, platform::SCSI_IOCTL_DATA_IN};
    if (direction == kDataOut) {
        return DirectionCodes{aspi::SRB_DIR_OUT, platform::SCSI_IOCTL_DATA_OUT};
    }
    return std::nullopt;
}

}  // namespace

int scsi_send(Transport& transport, std::span<char> device, const std::uint8_t* cdb,
              std::uint32_t cdb_length, std::uint8_t* sense, std::uint8_t* data,
              std::uint32_t data_length, char direction) {
    const char* text = device.data();
    AspiAddress address{};
    switch (classify(text)) {
        case DeviceForm::none:
            return 0;
        case DeviceForm::list: {
            int scanned = aspi_scan(transport, nullptr, nullptr);
            return scanned == kAspiUnavailable ? scanned : kListPrinted;
        }
        case DeviceForm::path: {
            auto codes = direction_codes(direction);
            if (!codes) return -1;
            return passthrough_execute(transport, text, cdb, cdb_length, sense, data, data_length,
                                       codes->data_in);
        }
        case DeviceForm::inquiry_name: {
            std::optional<AspiAddress> match;
            if (aspi_scan(transport, text, &match) == kAspiUnavailable) return kAspiUnavailable;
            if (match) write_address(device, *match);
            address = match ? *match : read_aspi_address(text);
            break;
        }
        case DeviceForm::aspi_address:
            address = read_aspi_address(text);
            break;
    }
    auto codes = direction_codes(direction);
    if (!codes) return -1;
    return aspi_execute(transport, address.adapter, address.target, cdb, cdb_length, sense, data,
                        data_length, codes->aspi_bit);
}

int unit_ready(Transport& transport, std::span<char> device) {
    constexpr scsi::Packet test_unit_ready = scsi::cmd::test_unit_ready();
    return scsi_send(transport, device, test_unit_ready.data(), test_unit_ready.size(), nullptr,
                     nullptr, 0, kDataIn);
}

int wait_unit_ready(Transport& transport, std::span<char> device) {
    for (int probe = 1; probe <= kProbes; ++probe) {
        int result = unit_ready(transport, device);
        if (result == 1 || result == kListPrinted || ends_run(result)) return result;
        transport.os.sleep(kProbePauseMs);
        Notice paused{Notice::Kind::probe_paused};
        paused.probe = probe;
        transport.tell(paused);
    }
    return -2;
}

}  // namespace transport
