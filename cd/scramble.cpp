#include "cd/scramble.h"

namespace cd {

namespace {

std::array<std::uint8_t, kScrambledSize> make_sequence() {
    std::array<std::uint8_t, kScrambledSize> out{};
    std::uint16_t shift = 0x0001;
    for (std::uint8_t& byte : out) {
        for (int bit = 0; bit < 8; ++bit) {
            byte = static_cast<std::uint8_t>(byte | (shift & 1) << bit);
            // x^15 + x + 1: the two lowest stages feed the highest.
            auto feedback = static_cast<std::uint16_t>((shift ^ (shift >> 1)) & 1);
            shift = static_cast<std::uint16_t>(shift >> 1 | feedback << 14);
        }
    }
    return out;
}

}  // namespace

const std::array<std::uint8_t, kScrambledSize>& scrambler_sequence() {
    static const std::array<std::uint8_t, kScrambledSize> sequence = make_sequence();
    return sequence;
}

void scramble(std::uint8_t sector[kSectorSize]) {
    const auto& sequence = scrambler_sequence();
    for (std::size_t i = 0; i < kScrambledSize; ++i) sector[kSyncSize + i] ^= sequence[i];
}

}  // namespace cd
