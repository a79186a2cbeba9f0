// The mixed-mode disc of the tests, opened once from memory, for the targets
// that send commands to a drive holding it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/memory_files.h"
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

}  // namespace fuzz_checks
