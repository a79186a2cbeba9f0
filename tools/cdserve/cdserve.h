// cdserve: disc images as CD-ROM drives of the Linux kernel.
#pragma once

#include <span>
#include <string>

#include "platform/linux/target/ring.h"
#include "vdrive/drive.h"

namespace cdserve {

// One ring command carried out by the drive: the initiator's buffer is data
// in or data out as the command's operation code says.
scsi::Outcome answer(vdrive::Drive& drive, std::span<const std::uint8_t> cdb,
                     std::span<const std::span<std::uint8_t>> buffer);

int cdserve_main(int argc, char** argv);

}  // namespace cdserve
