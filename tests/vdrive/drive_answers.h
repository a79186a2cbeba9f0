// A command block put to the image drive and what came back, for tests that
// compare answers byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scsi/sense.h"
#include "vdrive/drive.h"

namespace vdrive_test {

// Fixed-format sense data as the drive returns it.
inline std::string sense_of(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq = 0) {
    std::string sense(18, '\0');
    sense[0] = 0x70;
    sense[2] = static_cast<char>(key);
    sense[7] = 0x0A;
    sense[12] = static_cast<char>(asc);
    sense[13] = static_cast<char>(ascq);
    return sense;
}
inline const std::string kNoSense(18, '\0');
inline const std::string kInvalidOperationCode = sense_of(0x05, 0x20);
inline const std::string kLbaOutOfRange = sense_of(0x05, 0x21);
inline const std::string kInvalidFieldInCdb = sense_of(0x05, 0x24);
inline const std::string kIllegalModeForThisTrack = sense_of(0x05, 0x64);

struct Answer {
    std::uint8_t status;
    std::string data;
    std::string sense;
};

// `cdb` with a buffer of `length` bytes (0xAA, so bytes the drive leaves
// alone show); the data is what the drive says it transferred.
inline Answer ask(vdrive::Drive& drive, const std::vector<std::uint8_t>& cdb,
                  std::uint32_t length = 65536) {
    std::vector<std::uint8_t> data(length, 0xAA);
    scsi::Outcome reply = drive.execute(cdb.data(), cdb.size(), data.data(), length);
    EXPECT_LE(reply.transferred, length);
    return {reply.status, std::string(reinterpret_cast<char*>(data.data()), reply.transferred),
            std::string(reinterpret_cast<const char*>(reply.sense.data()), scsi::kFixedSenseSize)};
}

inline void expect_good(const Answer& answer, const std::string& data) {
    EXPECT_EQ(answer.status, 0x00);
    EXPECT_EQ(answer.sense, kNoSense);
    EXPECT_EQ(answer.data.size(), data.size());
    EXPECT_TRUE(answer.data == data) << "data differs";
}

// A read that fails part way has moved the sectors before the failing one:
// `bytes_before` of them.
inline void expect_check(const Answer& answer, const std::string& sense,
                         std::size_t bytes_before = 0) {
    EXPECT_EQ(answer.status, 0x02);
    EXPECT_EQ(answer.sense, sense);
    EXPECT_EQ(answer.data.size(), bytes_before);
}

}  // namespace vdrive_test
