// The commands the image drive knows, one handler each, grouped by family in
// commands/. drive.cpp's table says which operation code goes to which.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cd/sector.h"
#include "scsi/command.h"
#include "vdrive/disc.h"
#include "vdrive/drive_state.h"

namespace vdrive {

struct Request {
    const Disc& disc;
    DriveState& state;
    const DriveSetup& setup;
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
void accept(const Request& request, scsi::Outcome& reply);  // SET STREAMING
void set_cd_speed(const Request& request, scsi::Outcome& reply);
void get_performance(const Request& request, scsi::Outcome& reply);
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
// The full TOC as each session's lead-in Q carries it (READ TOC format 2):
// points A0, A1 and A2, the session's tracks, and B0 and C0 on a disc of
// several sessions; times in binary.
std::vector<TocEntry> full_toc(const Image& image);
void read_track_information(const Request& request, scsi::Outcome& reply);
// commands/read_cd.cpp: READ CD (0xBE) and READ CD MSF (0xB9); READ CDDA
// (0xD8), a vendor command a profile may give the drive.
void read_cd(const Request& request, scsi::Outcome& reply);
void read_cdda(const Request& request, scsi::Outcome& reply);

// commands/pickup.cpp: sectors as this drive reads them, for the read
// commands. A sector is within reach on the disc and as far into the
// lead-in and the lead-out as the profile says.
struct PickedUp {
    std::uint8_t bytes[cd::kSectorSize];
    C2Bits c2;  // the bytes the damage map makes bad
    SectorType type;
};
bool within_reach(const Request& request, std::int64_t lba);
// The nearest sector within reach: what a drive that repeats gives past it.
std::int32_t nearest_within_reach(const Request& request, std::int64_t lba);
// The sector at `lba` (within reach), with its bad bytes; false when a
// file of the image cannot be read.
bool pick_up(const Request& request, std::int32_t lba, PickedUp& sector);
// What a read of audio at `lba` returns: 2352 bytes of the disc's stream
// from sample lba * 588 - the read offset on, and their C2 bits. Data
// sectors stand in the stream as the profile returns them as audio
// (scrambled, or as they are), sectors past the reach as zeros.
bool pick_up_audio(const Request& request, std::int32_t lba, PickedUp& sector);
// The raw P-W block at `lba`, on the disc or in its lead-in or lead-out.
bool pick_up_subchannel(const Request& request, std::int32_t lba, std::uint8_t* block);
// A read command's try at `lba`: false with the reply set to MEDIUM ERROR
// while the damage map keeps it unreadable. Its delay adds to `delay_ms`.
bool try_sector(const Request& request, scsi::Outcome& reply, std::int32_t lba,
                std::int64_t& delay_ms);
// Holds the command for as long as `sectors` take at the drive's read speed
// (when the profile caps it), and `delay_ms` more.
void pace(const Request& request, std::int64_t sectors, std::int64_t delay_ms);

}  // namespace vdrive
