#include "tools/eccsweep/sweep.h"

#include <algorithm>
#include <cstring>

#include "cd/sector.h"
#include "ecc/c2.h"

namespace eccsweep {
namespace {

// Sectors read from each dump at once: large reads, little memory.
constexpr std::int32_t kBlock = 128;

const char* mode_name(ecc::Form form) {
    switch (form) {
        case ecc::Form::mode1:
            return "mode1";
        case ecc::Form::form1:
            return "form1";
        case ecc::Form::form2:
            return "form2";
        case ecc::Form::mode2:
            return "mode2";
        case ecc::Form::mode0:
            return "mode0";
        case ecc::Form::blank:
            break;
    }
    return "blank";
}

// Fills in `result` for the sector whose frames in each dump are `frames`
// (none for a sector that is not checked).
// `pointers`: the first dump's C2 pointers of the sector, or nullptr.
void resolve(const std::vector<Dump>& dumps, std::int32_t lba, Stored stored,
             const std::uint8_t* const* frames, const std::uint8_t* pointers, std::uint8_t* out,
             SectorResult& result) {
    const vdrive::Track& track = dumps.front().image().track_at(lba);
    result = SectorResult{};
    result.lba = lba;
    result.track = track.number;
    result.verdict = ecc::Verdict::unchecked;
    if (track.mode == vdrive::TrackMode::audio) {
        result.mode = "audio";
        result.why = "audio";
        return;
    }
    result.mode = track.mode == vdrive::TrackMode::mode1 ? "mode1" : "mode2";
    if (stored == Stored::nothing) {
        result.why = "not stored";
        return;
    }
    if (stored == Stored::user_data) {
        result.why = "no EDC stored";
        return;
    }
    Span span = stored_span(stored);
    auto count = static_cast<int>(dumps.size());
    for (int d = 1; d < count; ++d) {
        if (std::memcmp(frames[d] + span.first, frames[0] + span.first, span.size) != 0)
            result.disagree = true;
    }
    std::int32_t address = lba + dumps.front().offset;
    ecc::TrackMode mode =
        track.mode == vdrive::TrackMode::mode1 ? ecc::TrackMode::mode1 : ecc::TrackMode::mode2;
    ecc::Outcome outcome;
    if (count == 1) {
        std::memcpy(out, frames[0], cd::kSectorSize);
        outcome = ecc::repair_sector(out, address, mode, pointers);
    } else {
        int source = 0;
        std::vector<const std::uint8_t*> each(dumps.size(), nullptr);
        each.front() = pointers;
        outcome = ecc::merge_sector(frames, count, address, mode, out, source, each.data());
        result.source = source + 1;
    }
    result.mode = mode_name(outcome.form);
    result.verdict = outcome.verdict;
    result.hopeless = outcome.verdict == ecc::Verdict::uncorrectable && outcome.hopeless;
    if (outcome.verdict == ecc::Verdict::unchecked) result.why = "no EDC recorded";
    // A dumper may keep a data track's pregap as zeros; there it is no sign
    // of a sector that could not be read.
    if (outcome.form == ecc::Form::blank && lba < track.first) {
        result.verdict = ecc::Verdict::unchecked;
        result.why = "zeroed pregap";
    }
    if (outcome.verdict == ecc::Verdict::good) return;
    for (std::size_t i = span.first; i < span.first + span.size; ++i)
        result.changed += out[i] != frames[0][i];
}

bool checked(const vdrive::Image& image, std::int32_t lba, Stored stored) {
    return (stored == Stored::raw || stored == Stored::mode2) &&
           image.track_at(lba).mode != vdrive::TrackMode::audio;
}

}  // namespace

bool resolve_sector(const std::vector<Dump>& dumps, std::int32_t lba, std::uint8_t* out,
                    SectorResult& result) {
    Stored stored = stored_at(dumps.front().image(), lba);
    std::vector<std::uint8_t> frames;
    std::vector<const std::uint8_t*> pointers;
    ecc::C2Pointers c2{};
    bool with_c2 = dumps.front().c2 != nullptr;
    if (checked(dumps.front().image(), lba, stored)) {
        if (with_c2 && !read_c2(dumps.front(), lba, 1, c2.data())) return false;
        frames.resize(dumps.size() * cd::kSectorSize);
        std::vector<std::uint8_t> scratch;
        for (std::size_t d = 0; d < dumps.size(); ++d) {
            if (!read_frames(dumps[d], lba, 1, frames.data() + d * cd::kSectorSize, scratch))
                return false;
            pointers.push_back(frames.data() + d * cd::kSectorSize);
        }
    }
    resolve(dumps, lba, stored, pointers.data(), with_c2 ? c2.data() : nullptr, out, result);
    return true;
}

bool sweep(const std::vector<Dump>& dumps,
           const std::function<void(const SectorResult&, const std::uint8_t*)>& visit,
           const std::function<void(std::int32_t)>& done, std::string& why) {
    const vdrive::Image& image = dumps.front().image();
    const std::size_t block_bytes = static_cast<std::size_t>(kBlock) * cd::kSectorSize;
    std::vector<std::uint8_t> frames(dumps.size() * block_bytes);
    std::vector<std::uint8_t> scratch;
    std::vector<const std::uint8_t*> pointers(dumps.size());
    const bool with_c2 = dumps.front().c2 != nullptr;
    std::vector<std::uint8_t> c2(with_c2 ? static_cast<std::size_t>(kBlock) * ecc::kC2Size : 0);
    std::uint8_t out[cd::kSectorSize];
    SectorResult result;

    std::int32_t lba = 0;
    while (lba < image.sectors) {
        // A block lies in one track of the first dump, its sectors all
        // stored alike.
        Stored stored = stored_at(image, lba);
        std::int32_t limit = std::min({image.sectors, lba + kBlock, image.track_at(lba).last + 1});
        std::int32_t end = lba + 1;
        while (end < limit && stored_at(image, end) == stored) ++end;
        std::int32_t count = end - lba;
        bool reading = checked(image, lba, stored);
        if (reading) {
            for (std::size_t d = 0; d < dumps.size(); ++d) {
                if (!read_frames(dumps[d], lba, count, frames.data() + d * block_bytes, scratch)) {
                    why = dumps[d].path + " cannot be read at sector " + std::to_string(lba);
                    return false;
                }
            }
            if (with_c2 && !read_c2(dumps.front(), lba, count, c2.data())) {
                why = dumps.front().c2_path + " cannot be read at sector " + std::to_string(lba);
                return false;
            }
        }
        for (std::int32_t i = 0; i < count; ++i) {
            for (std::size_t d = 0; d < dumps.size(); ++d)
                pointers[d] =
                    frames.data() + d * block_bytes + static_cast<std::size_t>(i) * cd::kSectorSize;
            const std::uint8_t* sector_c2 =
                with_c2 ? c2.data() + static_cast<std::size_t>(i) * ecc::kC2Size : nullptr;
            resolve(dumps, lba + i, stored, pointers.data(), sector_c2, out, result);
            visit(result, reading ? out : nullptr);
        }
        lba = end;
        done(lba);
    }
    return true;
}

}  // namespace eccsweep
