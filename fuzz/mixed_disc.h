// The mixed-mode disc of the tests, opened once from memory, for the targets
// that send commands to a drive holding it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/memory_files.h"
#include "scsi/command.h"
#include "scsi/sense.h"
#include "tests/vdrive/mixed_disc.h"
#include "vdrive/disc.h"

namespace fuzz_checks {

inline std::shared_ptr<const vdrive::Disc> mixed_disc() {
    static std::shared_ptr<const vdrive::Disc> disc = [] {
        // The disc's readers keep the bytes they opened: the files can go.
        platform::MemoryFiles files = vdrive_test::in_memory(vdrive_test::mixed_cue());
        auto opened = std::make_shared<vdrive::Disc>();
        std::string why;
        if (!vdrive::open_disc(files, "disc/disc.cue", *opened, why)) {
            std::fprintf(stderr, "the mixed disc does not open: %s\n", why.c_str());
            std::abort();
        }
        return opened;
    }();
    return disc;
}

// Whatever the command, a reply moves no more than the host's buffer holds,
// good status carries no sense, and a check condition carries fixed-format
// sense with a key.
inline void check_reply(const scsi::Outcome& reply, std::size_t room) {
    FUZZ_CHECK(reply.transferred <= room);
    if (!reply.delivered) return;
    if (reply.status == scsi::kStatusGood) {
        for (std::uint8_t b : reply.sense) FUZZ_CHECK(b == 0);
        return;
    }
    FUZZ_CHECK(reply.status == scsi::kStatusCheckCondition);
    FUZZ_CHECK((reply.sense[0] & 0x7F) == 0x70);
    FUZZ_CHECK(reply.sense[7] == scsi::kFixedSenseSize - 8);
    std::uint8_t key = reply.sense[2] & 0x0F;
    FUZZ_CHECK(key != 0 && (reply.sense[2] & 0xF0) == 0);
}

}  // namespace fuzz_checks
