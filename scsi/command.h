// One SCSI command and how it ended, as every layer passes them on: the
// route that sends it, the pass-through request that carries it, the image
// drive and the kernel's ring that answer it, and the test doubles that
// script it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "scsi/sense.h"

namespace scsi {

// The longest command block any route carries.
inline constexpr std::size_t kLongestCdb = 16;
// The most sense bytes a request can ask for: its sense length is one byte.
inline constexpr std::size_t kMostSense = 255;

// Which way a command's data moves.
enum class Direction : std::uint8_t { none, in, out };

struct Command {
    std::span<const std::uint8_t> cdb;
    Direction direction = Direction::none;
    std::span<std::uint8_t> data_in;         // room for what goes to the host
    std::span<const std::uint8_t> data_out;  // what the host sends
};

struct Outcome {
    // False when the command never got a status from the device (a host or
    // driver error, a timeout, data offered to a command that takes none).
    bool delivered = false;
    std::uint8_t status = kStatusGood;
    std::uint32_t transferred = 0;  // bytes that reached the host's buffer
    std::uint8_t sense_length = 0;  // bytes of `sense` that came back
    std::array<std::uint8_t, kMostSense> sense{};

    std::span<const std::uint8_t> sense_bytes() const { return {sense.data(), sense_length}; }
};

// A command that ended with GOOD status and moved `transferred` bytes.
inline Outcome good(std::uint32_t transferred = 0) {
    Outcome outcome;
    outcome.delivered = true;
    outcome.transferred = transferred;
    return outcome;
}

// CHECK CONDITION with fixed-format sense for `code`.
inline void set_check_condition(Outcome& outcome, SenseCode code) {
    outcome.status = kStatusCheckCondition;
    put_fixed_sense(code, outcome.sense.data());
    outcome.sense_length = kFixedSenseSize;
}

}  // namespace scsi
