// The image drive: a CD-ROM drive with the disc image in its tray. It answers
// the command blocks a program sends to a drive, data and sense as a real
// drive gives them, and keeps a drive's state between commands: the tray, the
// lock on it, the unit attention a medium change raises, the sense of the
// last error and the error recovery parameters a host selects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "scsi/command.h"
#include "vdrive/disc.h"
#include "vdrive/drive_state.h"

namespace vdrive {

// Which way a command's data moves, by its operation code: what a transport
// that does not say so (the kernel's user backstore) needs to know.
scsi::Direction data_phase(std::uint8_t opcode);

class Drive {
  public:
    // `serial` names the drive among others: the unit serial number it
    // reports. `setup` makes it behave as another drive, with a damaged disc.
    explicit Drive(std::shared_ptr<const Disc> disc, std::string serial = "CDKIT0000001",
                   DriveSetup setup = {});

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
    const DriveSetup& setup() const { return setup_; }

  private:
    std::shared_ptr<const Disc> disc_;
    DriveSetup setup_;
    DriveState state_;
};

}  // namespace vdrive
