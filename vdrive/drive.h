// The image drive: answers the command blocks a program sends to a CD-ROM
// drive from the disc image it holds, bytes and sense as a real drive gives
// them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vdrive/disc.h"
#include "vdrive/sense.h"

namespace vdrive {

// Its inquiry data: a CD-ROM device (type 5) with removable medium.
inline constexpr char kVendor[] = "CDKIT   ";
inline constexpr char kProduct[] = "IMAGE DRIVE     ";
inline constexpr char kRevision[] = "1.0 ";

// Carries out one command. Every command this drive knows moves data to the
// host or none: up to `data_length` bytes go into `data`, and the reply says
// how many. A command block shorter than its operation code needs reads as if
// padded with zeros, as on an ATAPI bus; one longer than 16 bytes is cut there.
//
// Known: TEST UNIT READY, INQUIRY, READ CAPACITY, READ(10), READ TOC (format
// 0), READ CD, READ CD MSF. Anything else: ILLEGAL REQUEST, INVALID COMMAND
// OPERATION CODE.
Reply execute(Disc& disc, const std::uint8_t* cdb, std::size_t cdb_length, std::uint8_t* data,
              std::uint32_t data_length);

}  // namespace vdrive
