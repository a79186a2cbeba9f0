#include "vdrive/subchannel.h"

#include <cstring>

#include "common/address.h"

namespace vdrive {

namespace {
constexpr int kQ = 1;  // channel index of Q (P is 0)
constexpr std::uint8_t kControlDataAdrPosition = 0x41;
constexpr std::uint8_t kTrackOne = 0x01;
constexpr std::uint8_t kIndexOne = 0x01;
constexpr std::uint16_t kCrcPolynomial = 0x1021;
}  // namespace

void put_bcd_msf(std::int32_t frames, std::uint8_t* out) {
    out[0] = to_bcd(frames / cdkit::kFramesPerMinute);
    out[1] = to_bcd(frames / cdkit::kFramesPerSecond % cdkit::kSecondsPerMinute);
    out[2] = to_bcd(frames % cdkit::kFramesPerSecond);
}

std::uint8_t to_bcd(std::int32_t value) {
    return static_cast<std::uint8_t>((value / 10) << 4 | value % 10);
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

void make_q(std::int32_t lba, std::uint8_t q[kChannelSize]) {
    q[0] = kControlDataAdrPosition;
    q[1] = kTrackOne;
    q[2] = kIndexOne;
    put_bcd_msf(lba, q + 3);
    q[6] = 0;
    put_bcd_msf(lba + cdkit::kLbaOffset, q + 7);
    std::uint16_t crc = q_crc(q, 10);
    q[10] = static_cast<std::uint8_t>(crc >> 8);
    q[11] = static_cast<std::uint8_t>(crc);
}

void interleave(const std::uint8_t channels[8][kChannelSize],
                std::uint8_t block[kSubchannelBlockSize]) {
    for (std::size_t i = 0; i < kSubchannelBlockSize; ++i) {
        std::uint8_t byte = 0;
        for (int k = 0; k < 8; ++k) {
            int bit = (channels[k][i / 8] >> (7 - i % 8)) & 1;
            byte = static_cast<std::uint8_t>(byte | bit << (7 - k));
        }
        block[i] = byte;
    }
}

void make_block(std::int32_t lba, std::uint8_t block[kSubchannelBlockSize]) {
    std::uint8_t channels[8][kChannelSize];
    std::memset(channels, 0, sizeof channels);
    make_q(lba, channels[kQ]);
    interleave(channels, block);
}

}  // namespace vdrive
