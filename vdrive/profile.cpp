#include "vdrive/profile.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "vdrive/text_lines.h"

namespace vdrive {

namespace {

// Drives of a few kinds that dumping tools meet: INQUIRY strings of real
// models, with behaviour of the kind such drives show (not measurements of
// those models).
Profile plus6() {
    Profile p;
    p.name = "plus6";
    p.vendor = "ASUS";
    p.product = "DRW-24D5MT";
    p.revision = "1.00";
    p.read_offset = 6;
    p.lead_out_reach = 100;
    p.c2_296 = false;
    p.rw = false;
    p.data_as_audio = DataAsAudio::as_is;
    p.speed_cap = 8467;  // 48x
    return p;
}

Profile plus667_d8() {
    Profile p;
    p.name = "plus667-d8";
    p.vendor = "PLEXTOR";
    p.product = "CD-R   PX-W4012A";
    p.revision = "1.07";
    p.read_offset = 667;
    p.lead_in_reach = 150;
    p.lead_out_reach = 100;
    p.data_as_audio = DataAsAudio::as_is;
    p.read_cdda = true;
    p.speed_cap = 7056;  // 40x
    return p;
}

Profile minus1164_far() {
    Profile p;
    p.name = "minus1164-far";
    p.vendor = "HL-DT-ST";
    p.product = "DVDRAM GH24NSB0";
    p.revision = "LK00";
    p.read_offset = -1164;
    p.lead_in_reach = kMostLeadInReach;
    p.lead_out_reach = kMostLeadOutReach;
    p.past_reach = PastReach::repeat;
    p.block_error_first = false;
    p.data_as_audio = DataAsAudio::scrambled;
    p.speed_cap = 8467;
    return p;
}

const std::vector<Profile>& builtins() {
    static const std::vector<Profile> all = {Profile{}, plus6(), plus667_d8(), minus1164_far()};
    return all;
}

// One key's value, checked: false with `why` (without the line number).
using Words = std::vector<std::string_view>;

bool one_word(const Words& values, std::string& why) {
    if (values.size() == 1) return true;
    why = values.empty() ? "a value is missing" : "one value is expected";
    return false;
}

bool text_field(const Words& values, std::size_t most, std::string& out, std::string& why) {
    if (!one_word(values, why)) return false;
    std::string_view v = values[0];
    if (v.size() > most) {
        why = "at most " + std::to_string(most) + " characters";
        return false;
    }
    for (char c : v) {
        if (c < 0x20 || c > 0x7E) {
            why = "printable ASCII only";
            return false;
        }
    }
    out = std::string(v);
    return true;
}

bool number_field(const Words& values, std::int64_t least, std::int64_t most, std::int32_t& out,
                  std::string& why) {
    if (!one_word(values, why)) return false;
    std::int64_t n = 0;
    if (!whole_number(values[0], least, most, n)) {
        why = "a whole number from " + std::to_string(least) + " to " + std::to_string(most) +
              " is expected";
        return false;
    }
    out = static_cast<std::int32_t>(n);
    return true;
}

template <typename T>
bool choice(const Words& values, std::initializer_list<std::pair<const char*, T>> names, T& out,
            std::string& why) {
    if (!one_word(values, why)) return false;
    std::string known;
    for (const auto& [name, value] : names) {
        if (values[0] == name) {
            out = value;
            return true;
        }
        known += known.empty() ? name : std::string(", ") + name;
    }
    why = "one of " + known + " is expected";
    return false;
}

// A list of the names in `flags`, or "none".
bool flag_list(const Words& values, std::initializer_list<std::pair<const char*, bool*>> flags,
               std::string& why) {
    if (values.empty()) {
        why = "a value is missing";
        return false;
    }
    for (const auto& flag : flags) *flag.second = false;
    if (values.size() == 1 && values[0] == "none") return true;
    for (std::string_view v : values) {
        bool found = false;
        for (const auto& [name, flag] : flags) {
            if (v == name) {
                *flag = true;
                found = true;
            }
        }
        if (!found) {
            std::string known;
            for (const auto& flag : flags) known += std::string(flag.first) + " ";
            why = "\"" + std::string(v) + "\" is none of " + known + "none";
            return false;
        }
    }
    return true;
}

// A speed: kilobytes a second, "Nx" for N times 1x, or "none".
bool speed_field(const Words& values, std::uint16_t& out, std::string& why) {
    if (!one_word(values, why)) return false;
    std::string_view v = values[0];
    if (v == "none") {
        out = 0;
        return true;
    }
    bool times = !v.empty() && (v.back() == 'x' || v.back() == 'X');
    if (times) v.remove_suffix(1);
    std::int64_t n = 0;
    std::int64_t most = times ? 371 : 65534;  // 371x is the most that fits 16 bits
    if (!whole_number(v, 1, most, n)) {
        why = "kilobytes a second (1 to 65534), Nx, or none is expected";
        return false;
    }
    out = static_cast<std::uint16_t>(times ? std::lround(static_cast<double>(n) * kOneX) : n);
    return true;
}

bool take_value(std::string_view key, const Words& values, Profile& p, std::string& why) {
    if (key == "vendor") return text_field(values, 8, p.vendor, why);
    if (key == "product") return text_field(values, 16, p.product, why);
    if (key == "revision") return text_field(values, 4, p.revision, why);
    if (key == "read-offset")
        return number_field(values, -kMostReadOffset, kMostReadOffset, p.read_offset, why);
    if (key == "lead-in") return number_field(values, 0, kMostLeadInReach, p.lead_in_reach, why);
    if (key == "lead-out") return number_field(values, 0, kMostLeadOutReach, p.lead_out_reach, why);
    if (key == "past-reach")
        return choice<PastReach>(values,
                                 {{"error", PastReach::error},
                                  {"repeat", PastReach::repeat},
                                  {"zeros", PastReach::zeros}},
                                 p.past_reach, why);
    if (key == "c2") return flag_list(values, {{"294", &p.c2_294}, {"296", &p.c2_296}}, why);
    if (key == "c2-block-error")
        return choice<bool>(values, {{"first", true}, {"last", false}}, p.block_error_first, why);
    if (key == "subchannel")
        return flag_list(values, {{"raw", &p.raw_pw}, {"q", &p.formatted_q}, {"rw", &p.rw}}, why);
    if (key == "data-as-audio")
        return choice<DataAsAudio>(values,
                                   {{"refuse", DataAsAudio::refuse},
                                    {"as-is", DataAsAudio::as_is},
                                    {"scrambled", DataAsAudio::scrambled}},
                                   p.data_as_audio, why);
    if (key == "read-cdda")
        return choice<bool>(values, {{"yes", true}, {"no", false}}, p.read_cdda, why);
    if (key == "speed-cap") return speed_field(values, p.speed_cap, why);
    return false;
}

constexpr std::string_view kKeys[] = {
    "vendor",        "product",    "revision",  "read-offset",    "lead-in",
    "lead-out",      "past-reach", "c2",        "c2-block-error", "subchannel",
    "data-as-audio", "read-cdda",  "speed-cap",
};

// One line's key and values: false with `why`.
bool take(std::string_view key, const Words& values, Profile& p, std::string& why) {
    if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys)) {
        why = "unknown key \"" + std::string(key) + "\"";
        return false;
    }
    if (take_value(key, values, p, why)) return true;
    why = std::string(key) + ": " + why;
    return false;
}

}  // namespace

bool parse_profile(std::string_view text, Profile& profile, std::string& why) {
    Profile p;
    std::set<std::string, std::less<>> seen;
    bool first = true;
    for (const TextLine& line : text_lines(text)) {
        std::string_view key = line.words[0];
        Words values(line.words.begin() + 1, line.words.end());
        // "key = value", "key=value" and "key value" alike.
        if (std::size_t equals = key.find('='); equals != std::string_view::npos && equals > 0) {
            if (equals + 1 < key.size()) values.insert(values.begin(), key.substr(equals + 1));
            key = key.substr(0, equals);
        } else if (!values.empty() && values[0].starts_with('=')) {
            if (values[0].size() > 1)
                values[0].remove_prefix(1);
            else
                values.erase(values.begin());
        }
        std::string problem;
        if (seen.count(key)) {
            why = on_line(line.number, "\"" + std::string(key) + "\" is given twice");
            return false;
        }
        seen.emplace(key);
        if (key == "like") {
            const Profile* base = nullptr;
            if (!first) {
                problem = "\"like\" must come before every other key";
            } else if (one_word(values, problem)) {
                base = builtin_profile(values[0]);
                if (!base)
                    problem = "no built-in profile is named \"" + std::string(values[0]) + "\"";
            }
            if (!base) {
                why = on_line(line.number, problem);
                return false;
            }
            p = *base;
        } else if (!take(key, values, p, problem)) {
            why = on_line(line.number, problem);
            return false;
        }
        first = false;
    }
    profile = p;
    return true;
}

const Profile* builtin_profile(std::string_view name) {
    for (const Profile& p : builtins())
        if (p.name == name) return &p;
    return nullptr;
}

std::vector<std::string> builtin_profile_names() {
    std::vector<std::string> names;
    for (const Profile& p : builtins()) names.push_back(p.name);
    return names;
}

}  // namespace vdrive
