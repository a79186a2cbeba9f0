// A CloneCD image: NAME.ccd (the disc's full TOC as read from the lead-in, an
// INI text), NAME.img (every sector from LBA 0 on, raw, a disc of several
// sessions without the gaps between them) and NAME.sub (their subchannel, 96
// bytes a sector, each channel's 12 bytes in turn). Told by its extension.
#include <algorithm>
#include <cctype>
#include <map>

#include "cd/address.h"
#include "cd/subchannel.h"
#include "common/paths.h"
#include "common/text.h"
#include "vdrive/formats.h"

namespace vdrive {

namespace {

constexpr std::int64_t kLargestSheet = 4 * 1024 * 1024;
constexpr std::uint8_t kPointLeadOut = 0xA2;
constexpr std::size_t kStoredPackSize = 16;  // CloneCD keeps a CD-Text pack without its CRC

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trim(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    std::size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

struct Section {
    int line = 0;
    std::map<std::string, std::string> keys;  // lower-case key -> value
};
using Sections = std::map<std::string, Section>;  // lower-case name, blanks squeezed

bool parse_ini(const std::string& text, Sections& sections, std::string& why) {
    Section* current = nullptr;
    int line_number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = trim(text.substr(at, end - at));
        at = end + 1;
        ++line_number;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            std::size_t close = line.find(']');
            if (close == std::string::npos) {
                why = "has a section name without ']' on line " + std::to_string(line_number);
                return false;
            }
            std::string name = lower(trim(line.substr(1, close - 1)));
            current = &sections[name];
            current->line = line_number;
            continue;
        }
        std::size_t equals = line.find('=');
        if (current == nullptr || equals == std::string::npos) {
            why = "has \"" + cdkit::printable(line, 32) + "\" on line " +
                  std::to_string(line_number) + " (not KEY=VALUE in a section)";
            return false;
        }
        current->keys[lower(trim(line.substr(0, equals)))] = trim(line.substr(equals + 1));
    }
    return true;
}

// A number as CloneCD writes them: decimal, or hexadecimal after 0x; -1 for
// anything else or anything out of [low, high].
std::int64_t number(const Section& section, const std::string& key, std::int64_t low,
                    std::int64_t high) {
    auto found = section.keys.find(key);
    if (found == section.keys.end() || found->second.empty()) return low - 1;
    const std::string& text = found->second;
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    bool negative = !hex && text[0] == '-';
    std::int64_t value = 0;
    std::size_t i = hex ? 2 : negative ? 1 : 0;
    if (i == text.size() || text.size() - i > 10) return low - 1;
    for (; i < text.size(); ++i) {
        int digit = std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0'
                    : hex && std::isxdigit(static_cast<unsigned char>(text[i]))
                        ? std::tolower(static_cast<unsigned char>(text[i])) - 'a' + 10
                        : -1;
        if (digit < 0) return low - 1;
        value = value * (hex ? 16 : 10) + digit;
    }
    if (negative) value = -value;
    return value >= low && value <= high ? value : low - 1;
}

bool read_entries(const Sections& sections, Image& image, std::string& why) {
    auto disc = sections.find("disc");
    if (disc == sections.end()) {
        why = "has no [Disc] section";
        return false;
    }
    std::int64_t count = number(disc->second, "tocentries", 1, 1000);
    if (count < 1) {
        why = "has no TocEntries count in [Disc]";
        return false;
    }
    for (std::int64_t n = 0; n < count; ++n) {
        std::string name = "entry " + std::to_string(n);
        auto found = sections.find(name);
        if (found == sections.end()) {
            why = "has no [Entry " + std::to_string(n) + "] for its " + std::to_string(count) +
                  " TOC entries";
            return false;
        }
        const Section& s = found->second;
        std::int64_t fields[] = {
            number(s, "session", 1, 99), number(s, "point", 0, 255),   number(s, "adr", 0, 15),
            number(s, "control", 0, 15), number(s, "trackno", 0, 255), number(s, "amin", 0, 255),
            number(s, "asec", 0, 255),   number(s, "aframe", 0, 255),  number(s, "zero", 0, 255),
            number(s, "pmin", 0, 255),   number(s, "psec", 0, 255),    number(s, "pframe", 0, 255)};
        if (std::any_of(std::begin(fields), std::end(fields),
                        [](std::int64_t v) { return v < 0; })) {
            why = "has a field missing or out of range in [Entry " + std::to_string(n) +
                  "] on line " + std::to_string(s.line);
            return false;
        }
        TocEntry entry;
        entry.session = static_cast<std::uint8_t>(fields[0]);
        entry.point = static_cast<std::uint8_t>(fields[1]);
        entry.adr_control = static_cast<std::uint8_t>(fields[2] << 4 | fields[3]);
        entry.tno = static_cast<std::uint8_t>(fields[4]);
        entry.min = static_cast<std::uint8_t>(fields[5]);
        entry.sec = static_cast<std::uint8_t>(fields[6]);
        entry.frame = static_cast<std::uint8_t>(fields[7]);
        entry.zero = static_cast<std::uint8_t>(fields[8]);
        entry.pmin = static_cast<std::uint8_t>(fields[9]);
        entry.psec = static_cast<std::uint8_t>(fields[10]);
        entry.pframe = static_cast<std::uint8_t>(fields[11]);
        image.stored_toc.push_back(entry);
    }
    auto catalog = disc->second.keys.find("catalog");
    if (catalog != disc->second.keys.end() && catalog->second.size() == 13 &&
        std::all_of(catalog->second.begin(), catalog->second.end(),
                    [](char c) { return c >= '0' && c <= '9'; }))
        image.catalog = catalog->second;
    return true;
}

// CD-Text packs: "Entry N=80 00 00 ..." of 16 bytes each; each gets its CRC.
bool read_cd_text(const Sections& sections, Image& image, std::string& why) {
    auto found = sections.find("cdtext");
    if (found == sections.end()) return true;
    std::int64_t entries = number(found->second, "entries", 0, 10000);
    for (std::int64_t n = 0; n < entries; ++n) {
        auto line = found->second.keys.find("entry " + std::to_string(n));
        if (line == found->second.keys.end()) break;
        std::uint8_t pack[kStoredPackSize + 2] = {};
        std::size_t count = 0;
        for (std::size_t i = 0; i + 1 < line->second.size() && count < kStoredPackSize;) {
            if (line->second[i] == ' ') {
                ++i;
                continue;
            }
            auto hex = [](char c) {
                return std::isdigit(static_cast<unsigned char>(c))
                           ? c - '0'
                           : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
            };
            if (!std::isxdigit(static_cast<unsigned char>(line->second[i])) ||
                !std::isxdigit(static_cast<unsigned char>(line->second[i + 1]))) {
                why = "has a CD-Text entry that is not hexadecimal bytes";
                return false;
            }
            pack[count++] =
                static_cast<std::uint8_t>(hex(line->second[i]) << 4 | hex(line->second[i + 1]));
            i += 2;
        }
        if (count != kStoredPackSize) {
            why = "has a CD-Text entry of " + std::to_string(count) + " bytes (16)";
            return false;
        }
        std::uint16_t crc = cd::q_crc(pack, kStoredPackSize);
        pack[16] = static_cast<std::uint8_t>(crc >> 8);
        pack[17] = static_cast<std::uint8_t>(crc);
        image.cd_text.insert(image.cd_text.end(), pack, pack + sizeof pack);
    }
    return true;
}

std::int32_t lba_of(const TocEntry& entry) {
    return cd::msf_to_lba(entry.pmin, entry.psec, entry.pframe);
}

// The first track of `session`: where it starts, and its index 1.
const Track& first_track_of(const Image& image, int session) {
    return *std::find_if(image.tracks.begin(), image.tracks.end(),
                         [&](const Track& t) { return t.session == session; });
}
std::int32_t start_of_session(const Image& image, int session) {
    return first_track_of(image, session).start;
}
std::int32_t first_of_session(const Image& image, int session) {
    return first_track_of(image, session).first;
}

bool probe(const std::string& path, const platform::FileReader&) {
    return equal_ignoring_case(cdkit::extension_of(path), ".ccd");
}

// The sheet in `file`: its sections, TOC entries and CD-Text.
bool read_ccd(const platform::FileReader& file, Sections& sections, Image& image,
              std::string& why) {
    std::string text;
    if (!read_sheet(file, kLargestSheet, text, why)) return false;
    if (!parse_ini(text, sections, why)) return false;
    if (sections.find("clonecd") == sections.end()) {
        why = "is no CloneCD sheet: it has no [CloneCD] section";
        return false;
    }
    return read_entries(sections, image, why) && read_cd_text(sections, image, why);
}

// The TOC's tracks in order, and the lead-out of each session (sessions
// count from 1, one after another, each with its lead-out and tracks, and a
// track's session no earlier than the track's before it).
bool track_points(const Image& image, std::vector<const TocEntry*>& points,
                  std::vector<std::int32_t>& lead_outs, std::string& why) {
    std::map<int, std::int32_t> lead_out_of;
    for (const TocEntry& entry : image.stored_toc) {
        if (entry.point >= 1 && entry.point <= kMostTracks && (entry.adr_control >> 4) == 1)
            points.push_back(&entry);
        if (entry.point == kPointLeadOut) lead_out_of[entry.session] = lba_of(entry);
    }
    if (points.empty() || lead_out_of.empty()) {
        why = "has no track or no lead-out (point A2) among its TOC entries";
        return false;
    }
    std::sort(points.begin(), points.end(),
              [](const TocEntry* a, const TocEntry* b) { return a->point < b->point; });
    for (const auto& [session, lba] : lead_out_of) {
        if (session != static_cast<int>(lead_outs.size()) + 1) {
            why = "has a lead-out (point A2) for session " + std::to_string(session) +
                  " but none for session " + std::to_string(lead_outs.size() + 1);
            return false;
        }
        lead_outs.push_back(lba);
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        int session = points[i]->session;
        if (session > static_cast<int>(lead_outs.size())) {
            why = "has no lead-out (point A2) for session " + std::to_string(session);
            return false;
        }
        if ((i > 0 && session < points[i - 1]->session) ||
            (i == 0 ? session != 1 : session > points[i - 1]->session + 1)) {
            why = "puts track " + std::to_string(points[i]->point) + " in session " +
                  std::to_string(session) + ", out of the sessions' order";
            return false;
        }
    }
    if (points.back()->session != static_cast<int>(lead_outs.size())) {
        why = "has a lead-out for session " + std::to_string(lead_outs.size()) +
              " but no track in it";
        return false;
    }
    return true;
}

// The track of TOC point `entry`, the `n`th: where the TOC puts it, unless
// its [TRACK N] section says more.
bool read_track(const Sections& sections, const TocEntry& entry, std::size_t n, Track& track,
                std::string& why) {
    track.number = entry.point;
    track.control = entry.adr_control & 0x0F;
    track.first = lba_of(entry);
    auto described = sections.find("track " + std::to_string(entry.point));
    std::int64_t mode = (track.control & kControlData) ? 1 : 0;
    std::int64_t index0 = -1;
    if (described != sections.end()) {
        const Section& section = described->second;
        mode = number(section, "mode", 0, 2);
        index0 = number(section, "index 0", 0, kMostSectors);
        std::int64_t index1 = number(section, "index 1", 0, kMostSectors);
        if (index1 >= 0) track.first = static_cast<std::int32_t>(index1);
        auto isrc = section.keys.find("isrc");
        if (isrc != section.keys.end() && isrc->second.size() == 12) track.isrc = isrc->second;
        for (int k = 2; k <= 99; ++k) {
            std::int64_t at = number(section, "index " + std::to_string(k), 0, kMostSectors);
            if (at < 0) break;
            track.indexes.push_back(static_cast<std::int32_t>(at));
        }
    }
    if (mode < 0) {
        why = "gives track " + std::to_string(entry.point) + " a MODE other than 0, 1 or 2";
        return false;
    }
    track.mode = mode == 0 ? TrackMode::audio : mode == 1 ? TrackMode::mode1 : TrackMode::mode2;
    // The program area starts at LBA 0 with the first track, whatever stands
    // before its index 1.
    track.start = n == 0                                 ? 0
                  : index0 >= 0 && index0 <= track.first ? static_cast<std::int32_t>(index0)
                                                         : track.first;
    return true;
}

// The tracks of the sheet, each ending where the next starts or at its
// session's lead-out. A later session's first track opens with a pregap of
// two seconds, which the drive makes up unless the sheet gives its index 0.
bool read_tracks(const Sections& sections, const std::vector<const TocEntry*>& points,
                 const std::vector<std::int32_t>& lead_outs, Image& image, std::string& why) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        Track track;
        if (!read_track(sections, *points[i], i, track, why)) return false;
        track.session = points[i]->session;
        bool opens_session = i > 0 && track.session != points[i - 1]->session;
        if (opens_session && track.start == track.first) track.start -= kSessionPregap;
        image.tracks.push_back(track);
    }
    for (std::size_t i = 0; i < image.tracks.size(); ++i) {
        Track& track = image.tracks[i];
        bool session_ends =
            i + 1 == image.tracks.size() || image.tracks[i + 1].session != track.session;
        track.last =
            session_ends ? lead_outs[track.session - 1] - 1 : image.tracks[i + 1].start - 1;
    }
    return true;
}

// Where the sectors of each session stand in the .img. Either it holds every
// sector up to the last lead-out, the gaps between sessions as the reading
// program filled them (served as the gaps a drive cannot read); or, as CloneCD
// writes it, each later session follows the one before it from the index 1 of
// its first track on, its pregap and the gap before left out.
bool lay_out(const std::vector<std::int32_t>& lead_outs, std::size_t data,
             std::int64_t stored_sectors, const std::string& img, Image& image, std::string& why) {
    std::int32_t whole = lead_outs.back();
    std::int64_t compact = 0;
    for (std::size_t s = 0; s < lead_outs.size(); ++s)
        compact += lead_outs[s] - (s == 0 ? 0 : first_of_session(image, static_cast<int>(s + 1)));
    bool gaps_stored = stored_sectors >= whole;
    if (whole <= 0 || (!gaps_stored && (lead_outs.size() == 1 || stored_sectors < compact))) {
        why = "puts the lead-out at LBA " + std::to_string(whole) + ", but \"" + img + "\" holds " +
              std::to_string(stored_sectors) + " sectors";
        if (lead_outs.size() > 1)
            why += " (" + std::to_string(compact) + " without the gaps between sessions)";
        return false;
    }
    std::int64_t offset = 0;
    for (std::size_t s = 0; s < lead_outs.size(); ++s) {
        int session = static_cast<int>(s + 1);
        std::int32_t start = s == 0 ? 0 : start_of_session(image, session);
        std::int32_t stored_from = gaps_stored || s == 0 ? start : first_of_session(image, session);
        if (stored_from > start) {
            Extent pregap{start, stored_from - start, Storage::generated, 0, 0, 0, false};
            image.extents.push_back(pregap);
        }
        if (gaps_stored) offset = static_cast<std::int64_t>(stored_from) * kRawSectorSize;
        image.extents.push_back(Extent{stored_from, lead_outs[s] - stored_from, Storage::raw, data,
                                       offset, kRawSectorSize, false});
        offset += static_cast<std::int64_t>(lead_outs[s] - stored_from) * kRawSectorSize;
        if (!gaps_stored && s > 0)
            image.subchannel_unstored.push_back(
                SectorRun{lead_outs[s - 1], stored_from - lead_outs[s - 1]});
    }
    return true;
}

bool open(const platform::FileSystem& files, const std::string& path,
          const platform::FileReader& file, Image& image, std::string& why) {
    Sections sections;
    if (!read_ccd(file, sections, image, why)) return false;
    std::vector<const TocEntry*> points;
    std::vector<std::int32_t> lead_outs;
    if (!track_points(image, points, lead_outs, why) ||
        !read_tracks(sections, points, lead_outs, image, why))
        return false;

    std::string stem = cdkit::with_extension(cdkit::file_name(path), "");
    std::size_t data = 0;
    std::int64_t data_size = 0;
    if (!add_sheet_file(files, path, stem + ".img", 0, image, data, data_size, why) ||
        !lay_out(lead_outs, data, data_size / kRawSectorSize, stem + ".img", image, why))
        return false;
    image.subchannel_path = find_beside(files, cdkit::parent_folder(path), stem + ".sub");
    if (!image.subchannel_path.empty()) {
        image.subchannel_blocks = subchannel_blocks_of(files, image.subchannel_path);
        image.subchannel_layout = SubchannelLayout::deinterleaved;
    }
    return true;
}

}  // namespace

const Format kCloneCdFormat{"CloneCD", probe, open};

}  // namespace vdrive
