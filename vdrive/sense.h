// How the image drive reports a command it cannot carry out: CHECK CONDITION
// with fixed-format sense data, as a real drive does.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vdrive {

inline constexpr std::uint8_t kStatusGood = 0x00;
inline constexpr std::uint8_t kStatusCheckCondition = 0x02;

inline constexpr std::size_t kSenseSize = 18;

struct SenseCode {
    std::uint8_t key;
    std::uint8_t asc;
    std::uint8_t ascq;
};

inline constexpr SenseCode kInvalidOperationCode{0x05, 0x20, 0x00};
inline constexpr SenseCode kLbaOutOfRange{0x05, 0x21, 0x00};
inline constexpr SenseCode kInvalidFieldInCdb{0x05, 0x24, 0x00};
inline constexpr SenseCode kIllegalModeForThisTrack{0x05, 0x64, 0x00};
inline constexpr SenseCode kUnrecoveredReadError{0x03, 0x11, 0x00};

struct Reply {
    std::uint8_t status = kStatusGood;
    std::uint32_t transferred = 0;        // bytes put into the caller's buffer
    std::uint8_t sense[kSenseSize] = {};  // all zero unless CHECK CONDITION
};

// CHECK CONDITION with `code`: response code 0x70 (current error, no
// information field), additional length 10.
void set_check_condition(Reply& reply, SenseCode code);

}  // namespace vdrive
