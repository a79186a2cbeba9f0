// The image drive's command handling over a small mixed-mode disc (three
// tracks, Mode 1 and audio, a pregap, indexes, ISRC and catalogue number):
// any sequence of command blocks, with data-in room of any size and data-out
// bytes, from a fresh drive. After each command: it never says it put more
// bytes into the host's buffer than the buffer holds (nor writes past it);
// a command carried out ends in GOOD with no sense or CHECK CONDITION with
// well-formed fixed-format sense; the tray and its lock change only through
// START STOP UNIT and PREVENT ALLOW MEDIUM REMOVAL.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/mixed_disc.h"
#include "vdrive/drive.h"

namespace {

using fuzz_checks::check_reply;
using fuzz_checks::mixed_disc;

bool tray_command(std::uint8_t opcode) {
    return opcode == 0x1B || opcode == 0x1E;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    vdrive::Drive drive(mixed_disc());
    for (int n = 0; n < 64 && input.remaining_bytes() > 0; ++n) {
        std::size_t cdb_length = input.ConsumeIntegralInRange<std::size_t>(0, 20);
        std::vector<std::uint8_t> cdb = input.ConsumeBytes<std::uint8_t>(cdb_length);
        std::uint8_t shape = input.ConsumeIntegral<std::uint8_t>();
        std::vector<std::uint8_t> in;
        std::vector<std::uint8_t> out;
        if (shape & 1) in.resize(input.ConsumeIntegralInRange<std::size_t>(0, 70000));
        if (shape & 2) out = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 600));

        scsi::Command command;
        command.cdb = cdb;  // a block of no bytes reads as zeros
        command.data_in = in;
        command.data_out = out;
        vdrive::DriveState before = drive.state();
        scsi::Outcome reply = drive.execute(command);
        check_reply(reply, in.size());
        std::uint8_t opcode = cdb.empty() ? 0 : cdb[0];
        if (!tray_command(opcode)) {
            FUZZ_CHECK(drive.state().tray_open == before.tray_open);
            FUZZ_CHECK(drive.state().locked == before.locked);
        }
        if (shape & 4) {
            // The system's own tray requests, between commands.
            if (shape & 8)
                (void)drive.eject();
            else
                (void)drive.load();
        }
    }
    return 0;
}
