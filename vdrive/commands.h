// The commands the image drive knows, one handler each, grouped by family in
// commands/. drive.cpp's table says which operation code goes to which.
#pragma once

#include <cstdint>
#include <span>

#include "scsi/command.h"
#include "vdrive/disc.h"
#include "vdrive/drive_state.h"

namespace vdrive {

struct Request {
    const Disc& disc;
    DriveState& state;
    const std::uint8_t* cdb;  // 16 bytes, zero-padded
    std::span<std::uint8_t> data_in;
    std::span<const std::uint8_t> data_out;
};

using Handler = void (*)(const Request& request, scsi::Outcome& reply);

// Copies a whole answer, cut to the host's buffer and its allocation length.
void give(const Request& request, scsi::Outcome& reply, const std::uint8_t* bytes,
          std::uint32_t length, std::uint32_t allocation_length);

// A position in a command block or reply: an LBA, or with `msf` its
// minute, second and frame (binary) after a zero byte.
void put_address(std::int32_t lba, bool msf, std::uint8_t* out);

// commands/identity.cpp
void test_unit_ready(const Request& request, scsi::Outcome& reply);
void request_sense(const Request& request, scsi::Outcome& reply);
void inquiry(const Request& request, scsi::Outcome& reply);
void get_configuration(const Request& request, scsi::Outcome& reply);
void accept(const Request& request, scsi::Outcome& reply);  // SET CD SPEED, SET STREAMING
// commands/mode.cpp
void mode_sense_6(const Request& request, scsi::Outcome& reply);
void mode_sense_10(const Request& request, scsi::Outcome& reply);
void mode_select_6(const Request& request, scsi::Outcome& reply);
void mode_select_10(const Request& request, scsi::Outcome& reply);
// commands/tray.cpp
void start_stop_unit(const Request& request, scsi::Outcome& reply);
void prevent_allow(const Request& request, scsi::Outcome& reply);
void get_event_status(const Request& request, scsi::Outcome& reply);
void mechanism_status(const Request& request, scsi::Outcome& reply);
// commands/read.cpp
void read_capacity(const Request& request, scsi::Outcome& reply);
void read_10(const Request& request, scsi::Outcome& reply);
void read_12(const Request& request, scsi::Outcome& reply);
void seek_10(const Request& request, scsi::Outcome& reply);
// commands/toc.cpp
void read_toc(const Request& request, scsi::Outcome& reply);
void read_sub_channel(const Request& request, scsi::Outcome& reply);
void read_disc_information(const Request& request, scsi::Outcome& reply);
void read_track_information(const Request& request, scsi::Outcome& reply);
// commands/read_cd.cpp: READ CD (0xBE) and READ CD MSF (0xB9).
void read_cd(const Request& request, scsi::Outcome& reply);

}  // namespace vdrive
