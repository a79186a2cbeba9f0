#include "vdrive/damage.h"

#include <algorithm>
#include <cstdio>

#include "vdrive/text_lines.h"

namespace vdrive {

namespace {

// Sectors a map may name: from the start of the lead-in to the end of the
// longest disc's lead-out.
constexpr std::int64_t kFirstSector = -4650;
constexpr std::int64_t kLastSector = 450000;
constexpr std::int64_t kLongestDelayMs = 60000;
constexpr std::int64_t kMostTries = 1000;
constexpr std::int64_t kLastByte = static_cast<std::int64_t>(cd::kSectorSize) - 1;

// "N" or "FIRST..LAST" within [least, most].
bool span_of(std::string_view word, std::int64_t least, std::int64_t most, std::int64_t& first,
             std::int64_t& last) {
    std::size_t dots = word.find("..");
    if (dots == std::string_view::npos) {
        if (!whole_number(word, least, most, first)) return false;
        last = first;
        return true;
    }
    return whole_number(word.substr(0, dots), least, most, first) &&
           whole_number(word.substr(dots + 2), least, most, last) && first <= last;
}

using Words = std::vector<std::string_view>;

// `n` bad bytes as evenly apart as they go, the first at offset 0.
void spread(C2Bits& bits, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i)
        set_c2_bit(bits, static_cast<std::size_t>(i * (kLastByte + 1) / n));
}

bool bad_bytes(const Words& args, C2Bits& bits, std::string& why) {
    if (args.empty()) {
        why = "bad-bytes: byte offsets or \"spread N\" are expected";
        return false;
    }
    if (args[0] == "spread") {
        std::int64_t n = 0;
        if (args.size() != 2 || !whole_number(args[1], 1, kLastByte + 1, n)) {
            why = "bad-bytes spread: a count from 1 to 2352 is expected";
            return false;
        }
        spread(bits, n);
        return true;
    }
    for (std::string_view word : args) {
        std::int64_t from = 0, to = 0;
        if (!span_of(word, 0, kLastByte, from, to)) {
            why = "bad-bytes: \"" + std::string(word) +
                  "\" is no byte offset (0 to 2351) or range FROM..TO";
            return false;
        }
        for (std::int64_t i = from; i <= to; ++i) set_c2_bit(bits, static_cast<std::size_t>(i));
    }
    return true;
}

bool entry_of(const TextLine& line, Damage& d, std::string& why) {
    const Words& w = line.words;
    std::int64_t first = 0, last = 0;
    if (!span_of(w[0], kFirstSector, kLastSector, first, last)) {
        why = "\"" + std::string(w[0]) + "\" is no sector (" + std::to_string(kFirstSector) +
              " to " + std::to_string(kLastSector) + ") or range FIRST..LAST";
        return false;
    }
    d.first = static_cast<std::int32_t>(first);
    d.last = static_cast<std::int32_t>(last);
    if (w.size() < 2) {
        why = "unreadable, bad-bytes or slow is expected after the sectors";
        return false;
    }
    Words args(w.begin() + 2, w.end());
    if (w[1] == "unreadable") {
        d.kind = DamageKind::unreadable;
        if (args.empty()) return true;
        std::int64_t n = 0;
        if (args.size() == 2 && args[0] == "reads-on-try" &&
            whole_number(args[1], 2, kMostTries, n)) {
            d.reads_on_try = static_cast<int>(n);
            return true;
        }
        why = "unreadable: only \"reads-on-try N\" (N from 2 to 1000) may follow";
        return false;
    }
    if (w[1] == "bad-bytes") {
        d.kind = DamageKind::bad_bytes;
        return bad_bytes(args, d.bytes, why);
    }
    if (w[1] == "slow") {
        d.kind = DamageKind::slow;
        std::int64_t ms = 0;
        if (args.size() != 1 || !whole_number(args[0], 1, kLongestDelayMs, ms)) {
            why = "slow: milliseconds from 1 to 60000 are expected";
            return false;
        }
        d.delay_ms = static_cast<std::int32_t>(ms);
        return true;
    }
    why = "\"" + std::string(w[1]) + "\" is none of unreadable, bad-bytes, slow";
    return false;
}

void settle(DamageMap& map) {
    std::stable_sort(map.entries.begin(), map.entries.end(),
                     [](const Damage& a, const Damage& b) { return a.first < b.first; });
    map.widest = 0;
    for (const Damage& d : map.entries) map.widest = std::max(map.widest, d.last - d.first);
}

std::string span_text(std::int64_t first, std::int64_t last) {
    return first == last ? std::to_string(first)
                         : std::to_string(first) + ".." + std::to_string(last);
}

// The byte offsets of `bits` as words: single offsets and ranges.
std::string offsets_text(const C2Bits& bits) {
    std::string out;
    std::size_t i = 0;
    while (i < cd::kSectorSize) {
        if (!c2_bit(bits, i)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end + 1 < cd::kSectorSize && c2_bit(bits, end + 1)) ++end;
        out += " " + span_text(static_cast<std::int64_t>(i), static_cast<std::int64_t>(end));
        i = end + 1;
    }
    return out;
}

}  // namespace

SectorDamage damage_at(const DamageMap& map, std::int32_t lba) {
    SectorDamage out;
    auto end = std::upper_bound(map.entries.begin(), map.entries.end(), lba,
                                [](std::int32_t at, const Damage& d) { return at < d.first; });
    for (auto it = end; it != map.entries.begin();) {
        --it;
        if (static_cast<std::int64_t>(it->first) + map.widest < lba) break;
        if (lba > it->last) continue;
        switch (it->kind) {
            case DamageKind::unreadable:
                // Of two entries, the one that gives in later.
                if (!out.unreadable || it->reads_on_try == 0 ||
                    (out.reads_on_try != 0 && it->reads_on_try > out.reads_on_try))
                    out.reads_on_try = it->reads_on_try;
                out.unreadable = true;
                break;
            case DamageKind::bad_bytes:
                out.bad_bytes = true;
                for (std::size_t i = 0; i < kC2Size; ++i) out.bytes[i] |= it->bytes[i];
                break;
            case DamageKind::slow:
                out.delay_ms += it->delay_ms;
                break;
        }
    }
    return out;
}

bool parse_damage(std::string_view text, DamageMap& map, std::string& why) {
    DamageMap parsed;
    for (const TextLine& line : text_lines(text)) {
        Damage d;
        std::string problem;
        if (!entry_of(line, d, problem)) {
            why = on_line(line.number, problem);
            return false;
        }
        parsed.entries.push_back(d);
    }
    settle(parsed);
    map = std::move(parsed);
    return true;
}

std::string format_damage(const DamageMap& map) {
    std::string out;
    for (const Damage& d : map.entries) {
        out += span_text(d.first, d.last);
        switch (d.kind) {
            case DamageKind::unreadable:
                out += " unreadable";
                if (d.reads_on_try) out += " reads-on-try " + std::to_string(d.reads_on_try);
                break;
            case DamageKind::bad_bytes:
                out += " bad-bytes" + offsets_text(d.bytes);
                break;
            case DamageKind::slow:
                out += " slow " + std::to_string(d.delay_ms);
                break;
        }
        out += '\n';
    }
    return out;
}

bool damage_from_c2(std::span<const std::uint8_t> pointers, std::int32_t first_lba, DamageMap& map,
                    std::string& why) {
    if (pointers.size() % kC2Size != 0) {
        why = "is no whole number of 294-byte C2 records";
        return false;
    }
    DamageMap made;
    for (std::size_t n = 0; n * kC2Size < pointers.size(); ++n) {
        std::span<const std::uint8_t> record = pointers.subspan(n * kC2Size, kC2Size);
        if (std::all_of(record.begin(), record.end(), [](std::uint8_t b) { return b == 0; }))
            continue;
        Damage d;
        d.first = d.last = first_lba + static_cast<std::int32_t>(n);
        d.kind = DamageKind::bad_bytes;
        std::copy(record.begin(), record.end(), d.bytes.begin());
        made.entries.push_back(d);
    }
    settle(made);
    map = std::move(made);
    return true;
}

namespace {

// The number after `"key": ` in `object`; false when it has none.
bool json_number(std::string_view object, std::string_view key, std::int64_t& value) {
    std::string quoted = "\"" + std::string(key) + "\":";
    std::size_t at = object.find(quoted);
    if (at == std::string_view::npos) return false;
    at += quoted.size();
    while (at < object.size() && object[at] == ' ') ++at;
    std::size_t end = at;
    while (end < object.size() &&
           (object[end] == '-' || (object[end] >= '0' && object[end] <= '9')))
        ++end;
    return whole_number(object.substr(at, end - at), kFirstSector, kLastSector, value);
}

// The string after `"key": "` in `object`.
std::string_view json_word(std::string_view object, std::string_view key) {
    std::string quoted = "\"" + std::string(key) + "\": \"";
    std::size_t at = object.find(quoted);
    if (at == std::string_view::npos) return {};
    at += quoted.size();
    std::size_t end = object.find('"', at);
    return end == std::string_view::npos ? std::string_view{} : object.substr(at, end - at);
}

}  // namespace

bool damage_from_sweep_report(std::string_view report, DamageMap& map, std::string& why) {
    std::size_t sectors = report.find("\"sectors\": [");
    if (sectors == std::string_view::npos) {
        why = "is no eccsweep report (no \"sectors\" list)";
        return false;
    }
    std::size_t close = report.find(']', sectors);
    std::string_view list = report.substr(
        sectors, close == std::string_view::npos ? std::string_view::npos : close - sectors);
    DamageMap made;
    std::size_t at = 0;
    while ((at = list.find('{', at)) != std::string_view::npos) {
        std::size_t end = list.find('}', at);
        if (end == std::string_view::npos) break;
        std::string_view object = list.substr(at, end - at);
        at = end;
        std::int64_t lba = 0, changed = 0;
        std::string_view verdict = json_word(object, "verdict");
        if (!json_number(object, "lba", lba)) {
            why = "names a sector without a usable \"lba\"";
            return false;
        }
        Damage d;
        d.first = d.last = static_cast<std::int32_t>(lba);
        if (verdict == "uncorrectable") {
            d.kind = DamageKind::unreadable;
        } else if (verdict == "repaired" && json_number(object, "changed", changed) &&
                   changed > 0) {
            d.kind = DamageKind::bad_bytes;
            spread(d.bytes, std::min<std::int64_t>(changed, kLastByte + 1));
        } else {
            continue;
        }
        made.entries.push_back(d);
    }
    settle(made);
    map = std::move(made);
    return true;
}

}  // namespace vdrive
