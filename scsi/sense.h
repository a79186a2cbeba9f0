// How a device ends a command: its status byte, and for CHECK CONDITION the
// fixed-format sense data that says why.
#pragma once

#include <cstddef>
#include <cstdint>

namespace scsi {

inline constexpr std::uint8_t kStatusGood = 0x00;
inline constexpr std::uint8_t kStatusCheckCondition = 0x02;

// Fixed-format sense data without the sense-key-specific bytes' use: 18 bytes.
inline constexpr std::size_t kFixedSenseSize = 18;
inline constexpr std::uint8_t kCurrentFixedSense = 0x70;

namespace key {
inline constexpr std::uint8_t kNoSense = 0x0;
inline constexpr std::uint8_t kNotReady = 0x2;
inline constexpr std::uint8_t kMediumError = 0x3;
inline constexpr std::uint8_t kIllegalRequest = 0x5;
inline constexpr std::uint8_t kUnitAttention = 0x6;
}  // namespace key

// A sense key with its additional sense code and qualifier.
struct SenseCode {
    std::uint8_t key;
    std::uint8_t asc;
    std::uint8_t ascq;
    bool operator==(const SenseCode&) const = default;
};

inline constexpr SenseCode kInvalidOperationCode{key::kIllegalRequest, 0x20, 0x00};
inline constexpr SenseCode kLbaOutOfRange{key::kIllegalRequest, 0x21, 0x00};
inline constexpr SenseCode kParameterListLengthError{key::kIllegalRequest, 0x1A, 0x00};
inline constexpr SenseCode kInvalidFieldInCdb{key::kIllegalRequest, 0x24, 0x00};
inline constexpr SenseCode kInvalidFieldInParameterList{key::kIllegalRequest, 0x26, 0x00};
inline constexpr SenseCode kSavingParametersNotSupported{key::kIllegalRequest, 0x39, 0x00};
inline constexpr SenseCode kCannotReadMediumIncompatibleFormat{key::kIllegalRequest, 0x30, 0x02};
inline constexpr SenseCode kIllegalModeForThisTrack{key::kIllegalRequest, 0x64, 0x00};
inline constexpr SenseCode kUnrecoveredReadError{key::kMediumError, 0x11, 0x00};
inline constexpr SenseCode kLecUncorrectable{key::kMediumError, 0x11, 0x05};
inline constexpr SenseCode kMediumNotPresentTrayOpen{key::kNotReady, 0x3A, 0x02};
inline constexpr SenseCode kMediumRemovalPrevented{key::kNotReady, 0x53, 0x02};
inline constexpr SenseCode kMediumMayHaveChanged{key::kUnitAttention, 0x28, 0x00};

// Fixed-format sense for `code`: response code 0x70 (current error, no
// information field), additional length 10.
inline void put_fixed_sense(SenseCode code, std::uint8_t sense[kFixedSenseSize]) {
    for (std::size_t i = 0; i < kFixedSenseSize; ++i) sense[i] = 0;
    sense[0] = kCurrentFixedSense;
    sense[2] = code.key;
    sense[7] = kFixedSenseSize - 8;
    sense[12] = code.asc;
    sense[13] = code.ascq;
}

// The code that fixed-format sense data carries.
inline SenseCode sense_code_of(const std::uint8_t sense[kFixedSenseSize]) {
    return SenseCode{static_cast<std::uint8_t>(sense[2] & 0x0F), sense[12], sense[13]};
}

}  // namespace scsi
