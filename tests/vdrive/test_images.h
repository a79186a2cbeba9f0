// Small disc images made in the test, with every byte known.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vdrive_test {

// Byte i of raw sector `lba` in make_raw_image: sync, BCD header, mode 1,
// then a pattern that differs from sector to sector.
std::uint8_t raw_byte(std::int32_t lba, std::size_t i);
std::string raw_sector(std::int32_t lba);
// `sectors` raw sectors as above.
std::string make_raw_image(std::int32_t sectors);

// Byte i of the user data of sector `lba` in make_iso_image.
std::uint8_t user_byte(std::int32_t lba, std::size_t i);
// `sectors` 2048-byte sectors with an ISO 9660 volume descriptor at 16.
std::string make_iso_image(std::int32_t sectors);

// `blocks` subchannel blocks whose byte i of block n is (n * 3 + i) & 0xFF.
std::string make_sub_file(std::int32_t blocks);

// READ CD of `count` sectors from `lba`: byte 9 `flags`, byte 10 `subchannel`,
// expected sector type `type`.
std::vector<std::uint8_t> read_cd(std::int32_t lba, std::uint32_t count, std::uint8_t flags,
                                  std::uint8_t subchannel = 0, std::uint8_t type = 0);

// Channel k (0 = P) of a raw interleaved block, 12 bytes.
std::string channel_of(const std::string& block, int k);

// Bytes as hexadecimal pairs, each followed by a blank: for comparing bytes
// in a failure message.
std::string hex(const std::string& bytes);

}  // namespace vdrive_test
