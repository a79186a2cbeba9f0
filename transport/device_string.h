// What a device string names, and the ASPI address it reads as.
#pragma once

#include "transport/transport.h"

namespace transport {

enum class DeviceForm {
    list,          // "?"
    path,          // "\\.\X:", "/dev/sr0", "./disc.bin", "../disc.bin"
    aspi_address,  // "1.0", "x.3", "12.3"
    inquiry_name,  // anything else longer than 2 characters
    none,          // "D:", ""
};

DeviceForm classify(const char* device);

// Digits, a point and digits read as adapter and target; any other string
// reads the adapter from its start and the target from its third character,
// each as a decimal number (no digits: 0).
AspiAddress read_aspi_address(const char* device);

}  // namespace transport
