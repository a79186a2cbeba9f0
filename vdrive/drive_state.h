// What the image drive keeps between commands, and what it says of itself:
// all that a command's handler sees of the drive besides the disc.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "scsi/sense.h"
#include "vdrive/clock.h"
#include "vdrive/damage.h"
#include "vdrive/profile.h"

namespace vdrive {

// The read error recovery page (01) after its two header bytes.
using ErrorRecovery = std::array<std::uint8_t, 10>;
// What a drive starts with: retries on, no error correction bypassed, a read
// retry count of 16.
inline constexpr ErrorRecovery kDefaultErrorRecovery = {0x00, 0x10, 0, 0, 0, 0, 0, 0, 0, 0};

// How a drive differs from the neutral one: the drive it behaves as, the
// damage of the disc it replays, and the clock that paces its reads.
struct DriveSetup {
    Profile profile;
    DamageMap damage;
    Clock* clock = nullptr;  // the system's when none is given
};

struct DriveState {
    bool tray_open = false;  // no medium can be read while it is
    bool locked = false;     // the tray stays where it is
    // Raised by a medium change, reported (and cleared) by the next command.
    bool unit_attention = false;
    // A new medium not yet reported by GET EVENT STATUS NOTIFICATION.
    bool new_medium_event = false;
    // The sense of the last command that ended with CHECK CONDITION, until
    // REQUEST SENSE takes it.
    bool has_sense = false;
    scsi::SenseCode sense{};
    ErrorRecovery error_recovery{};
    std::int32_t position = 0;  // the last sector read
    std::string serial;         // the unit serial number (VPD page 80)
    // Under a speed cap: the read speed SET CD SPEED chose (kilobytes a
    // second), and when the reads so far are done at that speed.
    std::uint16_t read_speed = 0;
    std::int64_t busy_until_us = 0;
    // The read commands that reached each unreadable sector of the damage map.
    std::map<std::int32_t, int> tries;
};

}  // namespace vdrive
