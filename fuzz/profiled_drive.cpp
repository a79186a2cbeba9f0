// The image drive set up as another drive, over the small mixed-mode disc of
// fuzz_drive: the input picks a built-in profile and changes its read
// offset, reach, what it gives past the reach and for data read as audio,
// its READ CD forms, READ CDDA and speed cap, gives a damage map's text, then
// any sequence of command blocks with data-in room of any size. After each
// command: it never says it put more bytes into the host's buffer than the
// buffer holds; it ends in GOOD with no sense or CHECK CONDITION with
// well-formed fixed-format sense; a read is paced by the clock for no more
// than the sectors of the disc and its reach take, and the slow sectors.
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

// Time that passes only when the drive sleeps; it never blocks.
class StepClock final : public vdrive::Clock {
  public:
    std::int64_t now_us() override { return now; }
    void sleep_us(std::int64_t us) override {
        FUZZ_CHECK(us > 0);
        last = us;
        now += us;
    }
    std::int64_t now = 0;
    std::int64_t last = 0;
};

vdrive::Profile profile_from(FuzzedDataProvider& input) {
    std::vector<std::string> names = vdrive::builtin_profile_names();
    vdrive::Profile p = *vdrive::builtin_profile(
        names[input.ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)]);
    if (!input.ConsumeBool()) return p;
    p.read_offset = input.ConsumeIntegralInRange(-vdrive::kMostReadOffset, vdrive::kMostReadOffset);
    p.lead_in_reach = input.ConsumeIntegralInRange(0, vdrive::kMostLeadInReach);
    p.lead_out_reach = input.ConsumeIntegralInRange(0, vdrive::kMostLeadOutReach);
    p.past_reach = static_cast<vdrive::PastReach>(input.ConsumeIntegralInRange(0, 2));
    p.data_as_audio = static_cast<vdrive::DataAsAudio>(input.ConsumeIntegralInRange(0, 2));
    p.c2_294 = input.ConsumeBool();
    p.c2_296 = input.ConsumeBool();
    p.block_error_first = input.ConsumeBool();
    p.raw_pw = input.ConsumeBool();
    p.formatted_q = input.ConsumeBool();
    p.rw = input.ConsumeBool();
    p.read_cdda = input.ConsumeBool();
    p.speed_cap = input.ConsumeIntegralInRange<std::uint16_t>(0, 65534);
    return p;
}

// The most a read may be held: every sector of the disc and its reach at
// the slowest speed, with every slow sector of the map; a drive that reads on
// past its reach (its last sector again, or zeros) stops only when the
// host's buffer is full, which READ CD asking for a few bytes of each sector
// fills after as many sectors as the buffer holds bytes, each as slow as the
// slowest sector of the map.
std::int64_t longest_hold(const vdrive::DriveSetup& setup, std::int32_t sectors,
                          std::size_t buffer) {
    std::int64_t repeated = static_cast<std::int64_t>(buffer) + 1;
    std::int64_t reach = sectors + setup.profile.lead_in_reach + setup.profile.lead_out_reach;
    std::int64_t us = (reach + repeated) * 2352 * 1000;  // at 1 kB/s
    for (const vdrive::Damage& d : setup.damage.entries)
        us += (static_cast<std::int64_t>(d.last - d.first + 1) + repeated) * d.delay_ms * 1000;
    return us;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    StepClock clock;
    vdrive::DriveSetup setup;
    setup.profile = profile_from(input);
    std::string why;
    if (!vdrive::parse_damage(input.ConsumeRandomLengthString(300), setup.damage, why))
        setup.damage = {};
    setup.clock = &clock;
    std::int32_t sectors = mixed_disc()->image.sectors;
    vdrive::DriveSetup kept = setup;
    vdrive::Drive drive(mixed_disc(), "CDKIT0000001", std::move(setup));
    for (int n = 0; n < 32 && input.remaining_bytes() > 0; ++n) {
        std::size_t cdb_length = input.ConsumeIntegralInRange<std::size_t>(0, 16);
        std::vector<std::uint8_t> cdb = input.ConsumeBytes<std::uint8_t>(cdb_length);
        std::vector<std::uint8_t> in(input.ConsumeIntegralInRange<std::size_t>(0, 70000));
        scsi::Command command;
        command.cdb = cdb;
        command.data_in = in;
        clock.last = 0;
        scsi::Outcome reply = drive.execute(command);
        check_reply(reply, in.size());
        FUZZ_CHECK(clock.last <= longest_hold(kept, sectors, in.size()));
    }
    return 0;
}
