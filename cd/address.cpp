#include "cd/address.h"

namespace cd {

namespace {
// Unsigned arithmetic wraps by definition; the conversion back to int32 is
// modular since C++20.
std::int32_t wrap(std::uint32_t value) {
    return static_cast<std::int32_t>(value);
}
std::uint32_t bits(std::int32_t value) {
    return static_cast<std::uint32_t>(value);
}
}  // namespace

std::int32_t msf_to_lba(std::int32_t m, std::int32_t s, std::int32_t f) {
    std::uint32_t seconds = bits(m) * bits(kSecondsPerMinute) + bits(s);
    return wrap(seconds * bits(kFramesPerSecond) + bits(f) - bits(kLbaOffset));
}

Msf lba_to_msf(std::int32_t lba) {
    std::int32_t a = wrap(bits(lba) + bits(kLbaOffset));
    return Msf{a / kFramesPerMinute, (a / kFramesPerSecond) % kSecondsPerMinute,
               a % kFramesPerSecond};
}

}  // namespace cd
