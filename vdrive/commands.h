// The commands the image drive knows, one handler each, grouped by family in
// commands/. drive.cpp's table says which operation code goes to which.
#pragma once

#include <cstdint>
#include <span>

#include "vdrive/disc.h"
#include "vdrive/drive.h"
#include "vdrive/sense.h"

namespace vdrive {

struct Request {
    const Disc& disc;
    DriveState& state;
    const std::uint8_t* cdb;  // 16 bytes, zero-padded
    std::span<std::uint8_t> data_in;
    std::span<const std::uint8_t> data_out;
};

using Handler = void (*)(const Request& request, Reply& reply);

// Copies a whole answer, cut to the host's buffer and its allocation length.
void give(const Request& request, Reply& reply, const std::uint8_t* bytes, std::uint32_t length,
          std::uint32_t allocation_length);

// commands/identity.cpp
void test_unit_ready(const Request& request, Reply& reply);
void inquiry(const Request& request, Reply& reply);
// commands/read.cpp
void read_capacity(const Request& request, Reply& reply);
void read_10(const Request& request, Reply& reply);
// commands/toc.cpp
void read_toc(const Request& request, Reply& reply);
// commands/read_cd.cpp: READ CD (0xBE) and READ CD MSF (0xB9).
void read_cd(const Request& request, Reply& reply);

}  // namespace vdrive
