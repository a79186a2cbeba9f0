#include "tests/vdrive/test_images.h"

#include <cstdio>

namespace vdrive_test {

namespace {
std::uint8_t bcd(int value) {
    return static_cast<std::uint8_t>(value / 10 * 16 + value % 10);
}
}  // namespace

std::uint8_t raw_byte(std::int32_t lba, std::size_t i) {
    if (i == 0 || i == 11) return 0x00;
    if (i < 11) return 0xFF;
    int address = lba + 150;
    if (i == 12) return bcd(address / 4500);
    if (i == 13) return bcd(address / 75 % 60);
    if (i == 14) return bcd(address % 75);
    if (i == 15) return 0x01;
    return static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(lba) * 13);
}

std::string raw_sector(std::int32_t lba) {
    std::string sector(2352, '\0');
    for (std::size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<char>(raw_byte(lba, i));
    return sector;
}

std::string make_raw_image(std::int32_t sectors) {
    std::string image;
    for (std::int32_t lba = 0; lba < sectors; ++lba) image += raw_sector(lba);
    return image;
}

std::uint8_t user_byte(std::int32_t lba, std::size_t i) {
    if (lba == 16 && i < 6)
        return static_cast<std::uint8_t>(
            "\x01"
            "CD001"[i]);
    return static_cast<std::uint8_t>(i * 5 + static_cast<std::size_t>(lba) * 11 + 1);
}

std::string make_iso_image(std::int32_t sectors) {
    std::string image(static_cast<std::size_t>(sectors) * 2048, '\0');
    for (std::int32_t lba = 0; lba < sectors; ++lba)
        for (std::size_t i = 0; i < 2048; ++i)
            image[static_cast<std::size_t>(lba) * 2048 + i] = static_cast<char>(user_byte(lba, i));
    return image;
}

std::string make_sub_file(std::int32_t blocks) {
    std::string file(static_cast<std::size_t>(blocks) * 96, '\0');
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<char>((i / 96 * 3 + i % 96) & 0xFF);
    return file;
}

std::vector<std::uint8_t> read_cd(std::int32_t lba, std::uint32_t count, std::uint8_t flags,
                                  std::uint8_t subchannel, std::uint8_t type) {
    auto l = static_cast<std::uint32_t>(lba);
    return {0xBE,
            static_cast<std::uint8_t>(type << 2),
            static_cast<std::uint8_t>(l >> 24),
            static_cast<std::uint8_t>(l >> 16),
            static_cast<std::uint8_t>(l >> 8),
            static_cast<std::uint8_t>(l),
            static_cast<std::uint8_t>(count >> 16),
            static_cast<std::uint8_t>(count >> 8),
            static_cast<std::uint8_t>(count),
            flags,
            subchannel,
            0};
}

std::string channel_of(const std::string& block, int k) {
    std::string channel(12, '\0');
    for (std::size_t i = 0; i < 96; ++i) {
        int bit = (static_cast<std::uint8_t>(block[i]) >> (7 - k)) & 1;
        channel[i / 8] = static_cast<char>(channel[i / 8] | bit << (7 - i % 8));
    }
    return channel;
}

std::string hex(const std::string& bytes) {
    std::string text;
    char piece[4];
    for (unsigned char c : bytes) {
        std::snprintf(piece, sizeof piece, "%02X ", c);
        text += piece;
    }
    return text;
}

}  // namespace vdrive_test
