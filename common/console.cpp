#include "common/console.h"

#include <cstdarg>

namespace cdkit {

void err_line(std::FILE* out, Bell bell, const char* format, ...) {
    std::fputs("-ERR", out);
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
    std::fputs(bell == Bell::yes ? "\a\n" : "\n", out);
}

void print_hex_bytes(std::FILE* out, const std::uint8_t* bytes, std::size_t count) {
    char text[3] = {0, 0, ' '};
    for (std::size_t i = 0; i < count; ++i) {
        put_hex_byte(text, bytes[i]);
        std::fwrite(text, 1, sizeof text, out);
    }
}

}  // namespace cdkit
