// Sectors as this drive reads them: within the reach its profile gives,
// audio shifted by its read offset, with the damage the map replays, at the
// speed it is held to.
#include <algorithm>
#include <cstring>

#include "cd/scramble.h"
#include "vdrive/commands.h"
#include "vdrive/subchannel.h"

namespace vdrive {

namespace {

constexpr std::int64_t kBytesPerSample = 4;
constexpr std::int64_t kSectorBytes = static_cast<std::int64_t>(cd::kSectorSize);

std::int64_t first_within_reach(const Request& request) {
    return -static_cast<std::int64_t>(request.setup.profile.lead_in_reach);
}

std::int64_t end_of_reach(const Request& request) {
    return static_cast<std::int64_t>(request.disc.image.sectors) +
           request.setup.profile.lead_out_reach;
}

// Sector `lba` of the stream that audio reads are cut from.
bool stream_sector(const Request& request, std::int64_t lba, PickedUp& sector) {
    if (!within_reach(request, lba)) {
        std::memset(sector.bytes, 0, sizeof sector.bytes);
        sector.c2.fill(0);
        sector.type = SectorType::cdda;
        return true;
    }
    if (!pick_up(request, static_cast<std::int32_t>(lba), sector)) return false;
    if (sector.type != SectorType::cdda &&
        request.setup.profile.data_as_audio == DataAsAudio::scrambled)
        cd::scramble(sector.bytes);
    return true;
}

}  // namespace

bool within_reach(const Request& request, std::int64_t lba) {
    return lba >= first_within_reach(request) && lba < end_of_reach(request);
}

std::int32_t nearest_within_reach(const Request& request, std::int64_t lba) {
    return static_cast<std::int32_t>(
        std::clamp(lba, first_within_reach(request), end_of_reach(request) - 1));
}

bool pick_up(const Request& request, std::int32_t lba, PickedUp& sector) {
    if (lba < 0 || lba >= request.disc.image.sectors) {
        read_outside_sector(request.disc, lba, sector.bytes, sector.type);
    } else if (!read_sector(request.disc, lba, sector.bytes, sector.type)) {
        return false;
    }
    sector.c2.fill(0);
    if (request.setup.damage.empty()) return true;
    SectorDamage damage = damage_at(request.setup.damage, lba);
    if (!damage.bad_bytes) return true;
    sector.c2 = damage.bytes;
    for (std::size_t i = 0; i < cd::kSectorSize; ++i)
        if (c2_bit(damage.bytes, i)) sector.bytes[i] = static_cast<std::uint8_t>(~sector.bytes[i]);
    return true;
}

bool pick_up_audio(const Request& request, std::int32_t lba, PickedUp& sector) {
    // Offsets count as rippers' tables count them: a drive of +6 starts six
    // samples before the sector asked for.
    std::int64_t start = static_cast<std::int64_t>(lba) * kSectorBytes -
                         request.setup.profile.read_offset * kBytesPerSample;
    // Floor division: the stream sector that holds the first byte.
    std::int64_t first =
        start >= 0 ? start / kSectorBytes : -((-start + kSectorBytes - 1) / kSectorBytes);
    auto skip = static_cast<std::size_t>(start - first * kSectorBytes);
    PickedUp part;
    if (!stream_sector(request, first, part)) return false;
    sector.type = part.type;
    std::size_t head = cd::kSectorSize - skip;
    std::memcpy(sector.bytes, part.bytes + skip, head);
    sector.c2.fill(0);
    for (std::size_t i = 0; i < head; ++i)
        if (c2_bit(part.c2, skip + i)) set_c2_bit(sector.c2, i);
    if (skip == 0) return true;
    if (!stream_sector(request, first + 1, part)) return false;
    std::memcpy(sector.bytes + head, part.bytes, skip);
    for (std::size_t i = 0; i < skip; ++i)
        if (c2_bit(part.c2, i)) set_c2_bit(sector.c2, head + i);
    return true;
}

bool pick_up_subchannel(const Request& request, std::int32_t lba, std::uint8_t* block) {
    if (lba >= 0 && lba < request.disc.image.sectors)
        return read_subchannel_block(request.disc, lba, block);
    make_outside_block(request.disc.image, lba, block,
                       lba < 0 ? full_toc(request.disc.image) : std::vector<TocEntry>{});
    return true;
}

bool try_sector(const Request& request, scsi::Outcome& reply, std::int32_t lba,
                std::int64_t& delay_ms) {
    if (request.setup.damage.empty()) return true;
    SectorDamage damage = damage_at(request.setup.damage, lba);
    delay_ms += damage.delay_ms;
    if (!damage.unreadable) return true;
    int tries = ++request.state.tries[lba];
    if (damage.reads_on_try != 0 && tries >= damage.reads_on_try) return true;
    set_check_condition(reply, scsi::kLecUncorrectable);
    return false;
}

void pace(const Request& request, std::int64_t sectors, std::int64_t delay_ms) {
    std::uint16_t speed = request.setup.profile.speed_cap ? request.state.read_speed : 0;
    if (speed == 0 && delay_ms == 0) return;
    // Kilobytes of 1000 bytes a second are bytes a millisecond.
    std::int64_t us = delay_ms * 1000;
    if (speed != 0) us += sectors * kSectorBytes * 1000 / speed;
    Clock& clock = *request.setup.clock;
    std::int64_t now = clock.now_us();
    std::int64_t done = std::max(now, request.state.busy_until_us) + us;
    request.state.busy_until_us = done;
    if (done > now) clock.sleep_us(done - now);
}

}  // namespace vdrive
