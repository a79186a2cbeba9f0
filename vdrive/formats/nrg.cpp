// A Nero image (.nrg): the sectors from the file's start, then a chain of
// chunks that lays them out, found through a footer in the file's last bytes:
// "NERO" and a 32-bit offset of the first chunk (version 1) or "NER5" and a
// 64-bit one (version 2). Every number in the chunks is stored most
// significant byte first, but for the one the disc-at-once chunk repeats its
// size in. A chunk is four letters, a 32-bit size and that many bytes; the
// chain ends with END!.
//
//   CUES/CUEX  cue points: 8 bytes each, ADR/control, track and index in BCD
//              (track 0 the lead-in, AA the lead-out), a zero, then the
//              position: 0, M, S, F (CUES) or a signed LBA (CUEX)
//   DAOI/DAOX  disc at once: the catalogue number, first and last track, then
//              per track its ISRC, sector size, mode and the bytes where its
//              index 0, its index 1 and its end stand (32-bit in DAOI,
//              64-bit in DAOX)
//   ETNF/ETN2  track at once: per track its offset, length in bytes, mode
//              and LBA
//   SINF       the tracks of one session, one chunk a session
//
// A disc of several sessions has a DAO or TAO chunk and a cue chunk for each,
// in the order of the sessions; every offset and LBA counts from the file's
// and the disc's start.
//   CDTX       CD-Text packs of 18 bytes, as the lead-in holds them
//   MTYP       the medium (not used)
//
// Audio is stored as a drive reads it, least significant byte of each sample
// first: the descriptions' "big-endian" is about the chunks' numbers only,
// and the images Nero writes play as they are read.
#include <algorithm>
#include <cstring>

#include "cd/address.h"
#include "cd/bcd.h"
#include "common/byte_order.h"
#include "vdrive/formats.h"

namespace vdrive {

namespace {

constexpr std::int64_t kChunkHeader = 8;
constexpr std::int64_t kLargestChunk = 16 * 1024 * 1024;
constexpr std::size_t kCuePointSize = 8;
constexpr std::size_t kDaoHeaderSize = 22;
constexpr std::uint8_t kLeadOutTrack = 0xAA;
constexpr std::size_t kCdTextPackSize = 18;
constexpr const char* kDaoIds[] = {"DAOX", "DAOI"};
constexpr const char* kTaoIds[] = {"ETN2", "ETNF"};

std::uint64_t get_be64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(cdkit::get_be32(p)) << 32 | cdkit::get_be32(p + 4);
}

std::string at_byte(std::int64_t at) {
    return " at byte " + std::to_string(at);
}

struct Chunk {
    std::string id;
    std::int64_t at = 0;  // the byte of its four letters
    std::vector<std::uint8_t> data;
    std::string where() const { return "chunk " + id + at_byte(at); }
};

// How a track's sectors are stored, by the mode a DAO or TAO entry gives.
struct Mode {
    std::uint32_t code;
    std::int32_t size;
    TrackMode mode;
    Storage storage;
    bool subchannel;  // 96 bytes of raw P-W after each sector
};

constexpr Mode kModes[] = {
    {0x00, 2048, TrackMode::mode1, Storage::mode1_cooked, false},
    {0x02, 2048, TrackMode::mode2, Storage::form1_cooked, false},
    {0x03, 2336, TrackMode::mode2, Storage::mode2_mixed, false},
    {0x05, 2352, TrackMode::mode1, Storage::raw, false},
    {0x06, 2352, TrackMode::mode2, Storage::raw, false},
    {0x07, 2352, TrackMode::audio, Storage::raw, false},
    {0x0F, 2448, TrackMode::mode1, Storage::raw, true},
    {0x10, 2448, TrackMode::audio, Storage::raw, true},
    {0x11, 2448, TrackMode::mode2, Storage::raw, true},
};

const Mode* mode_of(std::uint32_t code) {
    for (const Mode& mode : kModes)
        if (mode.code == code) return &mode;
    return nullptr;
}

struct CuePoint {
    std::uint8_t adr_control = 0;
    int track = 0;  // kLeadOutTrack for the lead-out
    int index = 0;
    std::int32_t lba = 0;
    std::int64_t at = 0;
};

// A track as the DAO or TAO chunk stores it.
struct Stored {
    int number = 0;
    int session = 1;
    const Chunk* from = nullptr;
    const Mode* mode = nullptr;
    std::int64_t index0 = 0, index1 = 0, end = 0;  // bytes in the file
    std::int32_t lba = -1;                         // index 1, when the chunk says (TAO)
    std::string isrc;
};

bool probe(const std::string&, const platform::FileReader& file) {
    char tail[12];
    if (file.size() < 12 || !file.read_at(file.size() - 12, tail, 12)) return false;
    return std::memcmp(tail, "NER5", 4) == 0 || std::memcmp(tail + 4, "NERO", 4) == 0;
}

// Where the chain starts, and where the sectors and the chain must end: the
// footer.
bool read_footer(const platform::FileReader& file, std::int64_t& first, std::int64_t& footer,
                 std::string& why) {
    std::uint8_t tail[12];
    file.read_at(file.size() - 12, tail, 12);
    std::uint64_t offset = 0;
    if (std::memcmp(tail, "NER5", 4) == 0) {
        footer = file.size() - 12;
        offset = get_be64(tail + 4);
    } else {
        footer = file.size() - 8;
        offset = cdkit::get_be32(tail + 8);
    }
    if (offset >= static_cast<std::uint64_t>(footer)) {
        why = "has a footer" + at_byte(footer) + " that puts the first chunk at byte " +
              std::to_string(offset) + ", not before the footer";
        return false;
    }
    first = static_cast<std::int64_t>(offset);
    return true;
}

bool read_chunks(const platform::FileReader& file, std::int64_t at, std::int64_t footer,
                 std::vector<Chunk>& chunks, std::string& why) {
    while (true) {
        std::uint8_t header[kChunkHeader];
        if (footer - at < kChunkHeader || !file.read_at(at, header, sizeof header)) {
            why = "has no END! chunk before its footer" + at_byte(footer);
            return false;
        }
        Chunk chunk;
        chunk.at = at;
        for (std::uint8_t c : std::span(header, 4))
            chunk.id += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
        std::int64_t size = cdkit::get_be32(header + 4);
        if (chunk.id == "END!") return true;
        if (size > footer - at - kChunkHeader || size > kLargestChunk) {
            why = "has " + chunk.where() + " of " + std::to_string(size) +
                  " bytes, which runs past the footer" + at_byte(footer);
            return false;
        }
        chunk.data.resize(static_cast<std::size_t>(size));
        if (!chunk.data.empty() &&
            !file.read_at(at + kChunkHeader, chunk.data.data(), chunk.data.size())) {
            why = "cannot read " + chunk.where();
            return false;
        }
        at += kChunkHeader + size;
        chunks.push_back(std::move(chunk));
    }
}

const Chunk* find_chunk(const std::vector<Chunk>& chunks, const char* a, const char* b) {
    for (const Chunk& chunk : chunks)
        if (chunk.id == a || chunk.id == b) return &chunk;
    return nullptr;
}

bool is_bcd(std::uint8_t byte) {
    return (byte >> 4) <= 9 && (byte & 0x0F) <= 9;
}

bool read_cue_points(const Chunk& chunk, std::vector<CuePoint>& points, std::string& why) {
    if (chunk.data.size() % kCuePointSize != 0) {
        why = "has " + chunk.where() + " of " + std::to_string(chunk.data.size()) +
              " bytes, not whole cue points of 8";
        return false;
    }
    bool lba_form = chunk.id == "CUEX";
    for (std::size_t i = 0; i < chunk.data.size(); i += kCuePointSize) {
        const std::uint8_t* p = chunk.data.data() + i;
        CuePoint point;
        point.at = chunk.at + kChunkHeader + static_cast<std::int64_t>(i);
        point.adr_control = p[0];
        if ((!is_bcd(p[1]) && p[1] != kLeadOutTrack) || !is_bcd(p[2])) {
            why = "has a cue point" + at_byte(point.at) + " whose track or index is not BCD";
            return false;
        }
        point.track = p[1] == kLeadOutTrack ? kLeadOutTrack : cd::from_bcd(p[1]);
        point.index = cd::from_bcd(p[2]);
        if (lba_form) {
            point.lba = static_cast<std::int32_t>(cdkit::get_be32(p + 4));
        } else {
            if (p[5] > 99 || p[6] >= cd::kSecondsPerMinute || p[7] >= cd::kFramesPerSecond) {
                why = "has a cue point" + at_byte(point.at) + " whose position is no M:S:F";
                return false;
            }
            point.lba = cd::msf_to_lba(p[5], p[6], p[7]);
        }
        points.push_back(point);
    }
    return true;
}

std::string text_of(const std::uint8_t* p, std::size_t n) {
    std::string text(reinterpret_cast<const char*>(p), n);
    if (std::all_of(text.begin(), text.end(), [](char c) { return c == '\0' || c == ' '; }))
        return "";
    return text;
}

bool read_dao(const Chunk& chunk, int session, Image& image, std::vector<Stored>& tracks,
              std::string& why) {
    std::size_t entry = chunk.id == "DAOX" ? 42 : 30;
    std::size_t offset_size = chunk.id == "DAOX" ? 8 : 4;
    const std::vector<std::uint8_t>& d = chunk.data;
    std::size_t count = d.size() < kDaoHeaderSize ? 0 : (d.size() - kDaoHeaderSize) / entry;
    int first = d.size() < kDaoHeaderSize ? 0 : d[20];
    int last = d.size() < kDaoHeaderSize ? -1 : d[21];
    if (d.size() < kDaoHeaderSize || (d.size() - kDaoHeaderSize) % entry != 0 || count == 0 ||
        first < 1 || last > kMostTracks || static_cast<std::size_t>(last - first + 1) != count) {
        why = "has " + chunk.where() + ", which gives " +
              std::to_string(std::max(0, last - first + 1)) + " tracks (" + std::to_string(first) +
              " to " + std::to_string(last) + ") in " + std::to_string(d.size()) + " bytes";
        return false;
    }
    std::string catalog = text_of(d.data() + 4, 13);
    if (session == 1 && catalog.size() == 13 &&
        std::all_of(catalog.begin(), catalog.end(), [](char c) { return c >= '0' && c <= '9'; }))
        image.catalog = catalog;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = d.data() + kDaoHeaderSize + i * entry;
        std::int64_t at =
            chunk.at + kChunkHeader + static_cast<std::int64_t>(kDaoHeaderSize + i * entry);
        Stored track;
        track.session = session;
        track.from = &chunk;
        track.number = first + static_cast<int>(i);
        track.isrc = text_of(p, 12);
        if (!track.isrc.empty() && track.isrc.find('\0') != std::string::npos) track.isrc.clear();
        std::int32_t size = static_cast<std::int32_t>(cdkit::get_be16(p + 12));
        track.mode = mode_of(p[14]);
        if (track.mode == nullptr || track.mode->size != size) {
            why = "has " + chunk.where() + ", which gives track " + std::to_string(track.number) +
                  " mode " + std::to_string(p[14]) + " with " + std::to_string(size) +
                  "-byte sectors (byte " + std::to_string(at + 12) + "), no mode it knows";
            return false;
        }
        auto offset = [&](int k) {
            const std::uint8_t* q = p + 18 + k * offset_size;
            return static_cast<std::int64_t>(offset_size == 8 ? get_be64(q) & 0x7FFFFFFFFFFFFFFF
                                                              : cdkit::get_be32(q));
        };
        track.index0 = offset(0);
        track.index1 = offset(1);
        track.end = offset(2);
        tracks.push_back(track);
    }
    return true;
}

bool read_tao(const Chunk& chunk, int session, std::vector<Stored>& tracks, std::string& why) {
    bool wide = chunk.id == "ETN2";
    std::size_t entry = wide ? 32 : 20;
    if (chunk.data.empty() || chunk.data.size() % entry != 0 ||
        chunk.data.size() / entry > static_cast<std::size_t>(kMostTracks)) {
        why = "has " + chunk.where() + " of " + std::to_string(chunk.data.size()) +
              " bytes, not 1 to 99 track entries of " + std::to_string(entry);
        return false;
    }
    for (std::size_t i = 0; i < chunk.data.size(); i += entry) {
        const std::uint8_t* p = chunk.data.data() + i;
        std::int64_t at = chunk.at + kChunkHeader + static_cast<std::int64_t>(i);
        Stored track;
        track.session = session;
        track.from = &chunk;
        track.number = static_cast<int>(tracks.size()) + 1;
        std::uint64_t offset = wide ? get_be64(p) : cdkit::get_be32(p);
        std::uint64_t length = wide ? get_be64(p + 8) : cdkit::get_be32(p + 4);
        const std::uint8_t* rest = p + (wide ? 16 : 8);
        std::uint32_t code = cdkit::get_be32(rest);
        track.mode = mode_of(code);
        if (track.mode == nullptr) {
            why = "has " + chunk.where() + ", which gives track " + std::to_string(track.number) +
                  " mode " + std::to_string(code) + " (byte " + std::to_string(at) +
                  "), no mode it knows";
            return false;
        }
        if (offset > static_cast<std::uint64_t>(kMostSectors) * 2448 ||
            length > static_cast<std::uint64_t>(kMostSectors) * 2448) {
            why = "has " + chunk.where() + ", which puts track " + std::to_string(track.number) +
                  " beyond any CD (byte " + std::to_string(at) + ")";
            return false;
        }
        track.index0 = track.index1 = static_cast<std::int64_t>(offset);
        track.end = track.index1 + static_cast<std::int64_t>(length);
        std::uint32_t lba = cdkit::get_be32(rest + 4);
        track.lba = lba > static_cast<std::uint32_t>(kMostSectors) ? kMostSectors
                                                                   : static_cast<std::int32_t>(lba);
        tracks.push_back(track);
    }
    return true;
}

// The sessions, one SINF chunk each, count the tracks of each DAO or TAO
// chunk in turn.
bool check_sessions(const std::vector<Chunk>& chunks, const std::vector<const Chunk*>& layouts,
                    const std::vector<Stored>& stored, std::string& why) {
    std::vector<const Chunk*> infos;
    for (const Chunk& chunk : chunks)
        if (chunk.id == "SINF") infos.push_back(&chunk);
    if (infos.empty()) return true;
    if (infos.size() != layouts.size()) {
        why = "has " + std::to_string(infos.size()) + " SINF chunks, one a session, but " +
              std::to_string(layouts.size()) + " " + layouts.front()->id + " chunks, one a session";
        return false;
    }
    for (std::size_t k = 0; k < infos.size(); ++k) {
        std::size_t counted =
            infos[k]->data.size() >= 4 ? cdkit::get_be32(infos[k]->data.data()) : 0;
        auto tracks = static_cast<std::size_t>(std::count_if(
            stored.begin(), stored.end(), [&](const Stored& t) { return t.from == layouts[k]; }));
        if (counted != tracks) {
            why = "has " + infos[k]->where() + ", which counts " + std::to_string(counted) +
                  " tracks in session " + std::to_string(k + 1) + ", where " +
                  std::to_string(tracks) + " are stored";
            return false;
        }
    }
    return true;
}

// Lays the stored tracks out one after the other from LBA 0 (the first
// track's index 0, before its index 1 at LBA 0 once its pregap is dropped).
bool lay_out(const std::vector<Stored>& stored, std::int64_t data_end, Image& image,
             std::string& why) {
    std::int32_t cursor = 0;
    for (const Stored& s : stored) {
        const Chunk& from = *s.from;
        // The lead-out and lead-in between two sessions are in no file.
        if (!image.tracks.empty() && image.tracks.back().session != s.session)
            cursor += between_sessions(image.tracks.back().session);
        std::int64_t size = s.mode->size;
        std::string track = "track " + std::to_string(s.number);
        if (s.index0 > s.index1 || s.index1 >= s.end || s.end > data_end ||
            (s.index1 - s.index0) % size != 0 || (s.end - s.index1) % size != 0) {
            why = "has " + from.where() + ", which stores " + track + " from byte " +
                  std::to_string(s.index0) + " (index 1 at " + std::to_string(s.index1) + ") to " +
                  std::to_string(s.end) + ", not whole " + std::to_string(size) +
                  "-byte sectors before the chunks" + at_byte(data_end);
            return false;
        }
        auto pregap = static_cast<std::int32_t>((s.index1 - s.index0) / size);
        auto length = static_cast<std::int32_t>((s.end - s.index1) / size);
        Track t;
        t.number = s.number;
        t.session = s.session;
        t.mode = s.mode->mode;
        t.control = s.mode->mode == TrackMode::audio ? 0 : kControlData;
        t.isrc = s.isrc;
        t.start = cursor;
        if (s.lba >= 0) {
            // Track at once: the gap before a track is not stored.
            std::int32_t at = s.lba + (image.tracks.empty() ? 0 : image.tracks.front().first);
            if (at < cursor || at > kMostSectors) {
                why = "has " + from.where() + ", which puts " + track + " at LBA " +
                      std::to_string(s.lba) + ", inside the track before it";
                return false;
            }
            if (at > cursor)
                image.extents.push_back(
                    Extent{cursor, at - cursor, Storage::generated, 0, 0, kRawSectorSize, false});
            cursor = at;
        }
        t.first = cursor + pregap;
        t.last = t.first + length - 1;
        if (t.last >= kMostSectors) {
            why = "has " + from.where() + ", which lays out more sectors than a CD can address";
            return false;
        }
        Extent extent{cursor,
                      pregap + length,
                      s.mode->storage,
                      0,
                      s.index0,
                      static_cast<std::int32_t>(size),
                      s.mode->subchannel};
        image.extents.push_back(extent);
        image.tracks.push_back(t);
        cursor = t.last + 1;
    }
    return true;
}

// The cue points agree with the layout, and add what it lacks: control
// bits, index 2 and on.
bool apply_cue_points(const std::vector<CuePoint>& points, const Chunk& cue, int session,
                      Image& image, std::string& why) {
    std::int32_t shift = image.tracks.front().first;  // the first track's pregap
    for (const CuePoint& point : points) {
        if (point.track == 0) continue;
        std::int32_t lba = point.lba + shift;
        if (point.track == kLeadOutTrack) {
            std::int32_t end = image.lead_out_of(session);
            if (lba != end) {
                why = "has a cue point" + at_byte(point.at) + " in " + cue.where() +
                      " that puts the lead-out of session " + std::to_string(session) + " at LBA " +
                      std::to_string(point.lba) + ", where its tracks end at " +
                      std::to_string(end - shift);
                return false;
            }
            continue;
        }
        auto track = std::find_if(image.tracks.begin(), image.tracks.end(),
                                  [&](const Track& t) { return t.number == point.track; });
        if (track == image.tracks.end()) {
            why = "has a cue point" + at_byte(point.at) + " for track " +
                  std::to_string(point.track) + ", which it does not store";
            return false;
        }
        if (point.index == 1) {
            if (lba != track->first) {
                why = "has a cue point" + at_byte(point.at) + " that puts index 1 of track " +
                      std::to_string(point.track) + " at LBA " + std::to_string(point.lba) +
                      ", where its sectors put it at " + std::to_string(track->first - shift);
                return false;
            }
            std::uint8_t control = point.adr_control >> 4;
            if (((control & kControlData) != 0) != (track->mode != TrackMode::audio)) {
                why = "has a cue point" + at_byte(point.at) + " that calls track " +
                      std::to_string(point.track) +
                      (track->mode == TrackMode::audio ? " data, where it stores audio"
                                                       : " audio, where it stores data");
                return false;
            }
            track->control = control;
        } else if (point.index >= 2) {
            if (lba <= track->first || lba > track->last ||
                (!track->indexes.empty() && lba <= track->indexes.back())) {
                why = "has a cue point" + at_byte(point.at) + " that puts index " +
                      std::to_string(point.index) + " of track " + std::to_string(point.track) +
                      " at LBA " + std::to_string(point.lba) +
                      ", outside the track or out of order";
                return false;
            }
            track->indexes.push_back(lba);
        }
    }
    return true;
}

bool read_cd_text(const std::vector<Chunk>& chunks, Image& image, std::string& why) {
    const Chunk* text = find_chunk(chunks, "CDTX", "CDTX");
    if (text == nullptr) return true;
    if (text->data.size() % kCdTextPackSize != 0) {
        why = "has " + text->where() + " of " + std::to_string(text->data.size()) +
              " bytes, not whole CD-Text packs of 18";
        return false;
    }
    image.cd_text = text->data;
    return true;
}

bool open(const platform::FileSystem&, const std::string& path, const platform::FileReader& file,
          Image& image, std::string& why) {
    std::int64_t first = 0;
    std::int64_t footer = 0;
    if (!read_footer(file, first, footer, why)) return false;
    std::vector<Chunk> chunks;
    if (!read_chunks(file, first, footer, chunks, why)) return false;

    // One layout chunk a session: disc at once, or else track at once.
    std::vector<const Chunk*> layouts;
    for (const char* const* ids : {kDaoIds, kTaoIds}) {
        for (const Chunk& chunk : chunks)
            if (chunk.id == ids[0] || chunk.id == ids[1]) layouts.push_back(&chunk);
        if (!layouts.empty()) break;
    }
    if (layouts.empty()) {
        why = "has neither a disc-at-once (DAOX, DAOI) nor a track-at-once (ETN2, ETNF) chunk";
        return false;
    }
    if (layouts.size() > static_cast<std::size_t>(kMostSessions)) {
        why = "lays out " + std::to_string(layouts.size()) + " sessions, more than a CD holds";
        return false;
    }
    std::vector<Stored> stored;
    bool disc_at_once = layouts.front()->id.starts_with("DAO");
    for (std::size_t k = 0; k < layouts.size(); ++k) {
        int session = static_cast<int>(k) + 1;
        if (disc_at_once ? !read_dao(*layouts[k], session, image, stored, why)
                         : !read_tao(*layouts[k], session, stored, why))
            return false;
    }
    if (stored.size() > static_cast<std::size_t>(kMostTracks)) {
        why = "stores " + std::to_string(stored.size()) + " tracks, more than a CD holds";
        return false;
    }
    if (!check_sessions(chunks, layouts, stored, why)) return false;
    image.files = {path};
    if (!lay_out(stored, first, image, why)) return false;

    int session = 0;
    for (const Chunk& cue : chunks) {
        if (cue.id != "CUEX" && cue.id != "CUES") continue;
        std::vector<CuePoint> points;
        if (!read_cue_points(cue, points, why)) return false;
        if (!apply_cue_points(points, cue, std::min(++session, image.sessions()), image, why))
            return false;
    }
    return read_cd_text(chunks, image, why);
}

}  // namespace

const Format kNrgFormat{"Nero", probe, open};

}  // namespace vdrive
