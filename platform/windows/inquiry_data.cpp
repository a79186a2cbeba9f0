// The reply of IOCTL_SCSI_GET_INQUIRY_DATA, read field by field:
//   SCSI_ADAPTER_BUS_INFO: NumberOfBuses, then SCSI_BUS_DATA[] of
//     NumberOfLogicalUnits, InitiatorBusId, InquiryDataOffset (ULONG at +4);
//   SCSI_INQUIRY_DATA: PathId, TargetId, Lun, DeviceClaimed,
//     InquiryDataLength, NextInquiryDataOffset (0 ends the chain), data.
#include <cstring>

#include "common/byte_order.h"
#include "platform/windows/scsi_ports.h"

namespace platform::windows_host {

namespace {

constexpr std::size_t kBusInfoHead = 4;  // NumberOfBuses, padded
constexpr std::size_t kBusDataSize = 8;
constexpr std::size_t kBusDataOffsetField = 4;
constexpr std::size_t kUnitHead = 12;  // up to InquiryData
constexpr std::size_t kUnitNextField = 8;
// More records than a reply can hold end the walk: a chain that loops.
constexpr int kMostUnits = 4096;

}  // namespace

std::optional<ListedUnit> find_listed_unit(const std::uint8_t* reply, std::size_t length,
                                           int target, int lun) {
    if (reply == nullptr || length < kBusInfoHead) return std::nullopt;
    std::size_t buses = reply[0];
    if (buses == 0 || kBusInfoHead + kBusDataSize * buses > length) return std::nullopt;
    // ASPI's adapter is the port's bus 0.
    std::uint32_t at = cdkit::get_le32(reply + kBusInfoHead + kBusDataOffsetField);
    for (int seen = 0; at != 0 && seen < kMostUnits; ++seen) {
        if (at > length || length - at < kUnitHead) return std::nullopt;
        const std::uint8_t* unit = reply + at;
        if (unit[0] == 0 && unit[1] == target && unit[2] == lun) {
            return ListedUnit{unit[3] != 0};
        }
        at = cdkit::get_le32(unit + kUnitNextField);
    }
    return std::nullopt;
}

std::string port_name(int port) {
    return "\\\\.\\Scsi" + std::to_string(port) + ":";
}

}  // namespace platform::windows_host
