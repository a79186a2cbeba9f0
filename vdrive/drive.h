// The image drive: a CD-ROM drive with the disc image in its tray. It answers
// the command blocks a program sends to a drive, data and sense as a real
// drive gives them, and keeps a drive's state between commands: the tray, the
// lock on it, the unit attention a medium change raises, the sense of the
// last error and the error recovery parameters a host selects.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "scsi/command.h"
#include "vdrive/disc.h"

namespace vdrive {

// Its inquiry data: a CD-ROM device (type 5) with removable medium.
inline constexpr char kVendor[] = "CDKIT   ";
inline constexpr char kProduct[] = "IMAGE DRIVE     ";
inline constexpr char kRevision[] = "1.0 ";

// The read error recovery page (01) after its two header bytes.
using ErrorRecovery = std::array<std::uint8_t, 10>;
// What a drive starts with: retries on, no error correction bypassed, a read
// retry count of 16.
inline constexpr ErrorRecovery kDefaultErrorRecovery = {0x00, 0x10, 0, 0, 0, 0, 0, 0, 0, 0};

// Which way a command's data moves, by its operation code: what a transport
// that does not say so (the kernel's user backstore) needs to know.
enum class DataPhase { none, in, out };
DataPhase data_phase(std::uint8_t opcode);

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
};

class Drive {
  public:
    // `serial` names the drive among others: the unit serial number it reports.
    explicit Drive(std::shared_ptr<const Disc> disc, std::string serial = "CDKIT0000001");

    scsi::Outcome execute(const scsi::Command& command);
    // A command that moves data to the host, or none.
    scsi::Outcome execute(const std::uint8_t* cdb, std::size_t cdb_length, std::uint8_t* data,
                          std::uint32_t data_length);

    // What the system's own requests to a drive do with the tray.
    void prevent_removal(bool prevent) { state_.locked = prevent; }
    bool eject();  // false while locked
    bool load();

    const Disc& disc() const { return *disc_; }
    const DriveState& state() const { return state_; }

  private:
    std::shared_ptr<const Disc> disc_;
    DriveState state_;
};

}  // namespace vdrive
