#include "transport/device_string.h"

#include <cctype>
#include <cstring>

#include "common/numbers.h"

namespace transport {

namespace {

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool is_digit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// "12.3": one or more digits, a point, one or more digits, nothing else.
bool is_numeric_address(const char* text) {
    const char* p = text;
    while (is_digit(*p)) ++p;
    if (p == text || *p != '.') return false;
    const char* target = ++p;
    while (is_digit(*p)) ++p;
    return p != target && *p == '\0';
}

}  // namespace

DeviceForm classify(const char* device) {
    if (device[0] == '?') return DeviceForm::list;
    if (device[0] == '\\' || device[0] == '/' || starts_with(device, "./") ||
        starts_with(device, "../")) {
        return DeviceForm::path;
    }
    if ((device[0] != '\0' && device[1] == '.') || is_numeric_address(device)) {
        return DeviceForm::aspi_address;
    }
    return std::strlen(device) > 2 ? DeviceForm::inquiry_name : DeviceForm::none;
}

AspiAddress read_aspi_address(const char* device) {
    if (is_numeric_address(device)) {
        return {cdkit::read_decimal_wrapping(device),
                cdkit::read_decimal_wrapping(std::strchr(device, '.') + 1)};
    }
    const char* target = std::strlen(device) >= 2 ? device + 2 : "";
    return {cdkit::read_decimal_wrapping(device), cdkit::read_decimal_wrapping(target)};
}

}  // namespace transport
