#include "cd/subchannel.h"

namespace cd {

namespace {

constexpr std::uint16_t kCrcPolynomial = 0x1021;

// Eight block bytes are an 8x8 bit matrix, a row per byte; the channel bytes
// they give are its columns. With the rows packed first byte highest and
// each row's bit 7 leftmost, three exchange steps transpose it in place. The
// transpose is its own inverse, so it serves both directions.
std::uint64_t transpose(std::uint64_t x) {
    std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    return x;
}

}  // namespace

void interleave(const ChannelTable& channels, std::uint8_t block[kSubchannelBlockSize]) {
    for (std::size_t j = 0; j < kChannelSize; ++j) {
        std::uint64_t rows = 0;
        for (std::size_t k = 0; k < kChannelCount; ++k) rows = rows << 8 | channels[k][j];
        std::uint64_t columns = transpose(rows);
        for (std::size_t i = 0; i < 8; ++i) {
            block[8 * j + i] = static_cast<std::uint8_t>(columns >> (56 - 8 * i));
        }
    }
}

ChannelTable deinterleave(const std::uint8_t* block) {
    ChannelTable channels{};
    for (std::size_t j = 0; j < kChannelSize; ++j) {
        std::uint64_t rows = 0;
        for (std::size_t i = 0; i < 8; ++i) rows = rows << 8 | block[8 * j + i];
        std::uint64_t columns = transpose(rows);
        for (std::size_t k = 0; k < kChannelCount; ++k) {
            channels[k][j] = static_cast<std::uint8_t>(columns >> (56 - 8 * k));
        }
    }
    return channels;
}

std::uint16_t q_crc(const std::uint8_t* q, std::size_t length) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= static_cast<std::uint16_t>(q[i] << 8);
        for (int bit = 0; bit < 8; ++bit) {
            bool carry = crc & 0x8000;
            crc = static_cast<std::uint16_t>(crc << 1);
            if (carry) crc ^= kCrcPolynomial;
        }
    }
    return static_cast<std::uint16_t>(~crc);
}

void seal_q(std::uint8_t* q) {
    std::uint16_t crc = q_crc(q, 10);
    q[10] = static_cast<std::uint8_t>(crc >> 8);
    q[11] = static_cast<std::uint8_t>(crc);
}

}  // namespace cd
