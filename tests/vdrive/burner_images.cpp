#include "tests/vdrive/burner_images.h"

#include <cstring>

#include "cd/address.h"
#include "ecc/mode1.h"
#include "ecc/mode2.h"
#include "tests/vdrive/mixed_disc.h"
#include "tests/vdrive/test_images.h"

namespace vdrive_test {

namespace {

using vdrive::TrackMode;

constexpr std::size_t kRaw = 2352;
constexpr std::size_t kSub = 96;
constexpr std::int32_t kLeadInPregap = 150;

void be(std::string& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i));
}

void le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

void put_le(std::string& out, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

std::size_t sector_size(const BurnTrack& track, Stored stored) {
    if (stored == Stored::with_subchannel) return kRaw + kSub;
    if (stored == Stored::with_q) return kRaw + 16;
    if (stored == Stored::raw || track.mode == TrackMode::audio) return kRaw;
    return track.mode == TrackMode::mode1 ? 2048 : 2336;
}

// Sector `lba` as stored; zeros of the same size before LBA 0.
std::string stored_sector(const BurnDisc& disc, const BurnTrack& track, std::int32_t lba,
                          Stored stored) {
    std::size_t size = sector_size(track, stored);
    if (lba < 0) return std::string(size, '\0');
    std::string raw = disc.sectors.substr(static_cast<std::size_t>(lba) * kRaw, kRaw);
    if (stored == Stored::with_subchannel)
        return raw + disc.blocks.substr(static_cast<std::size_t>(lba) * kSub, kSub);
    if (stored == Stored::with_q)
        return raw + channel_of(disc.blocks.substr(static_cast<std::size_t>(lba) * kSub, kSub), 1) +
               std::string(4, '\0');
    // Mode 1 user data stands before its EDC and ECC; Mode 2's 2336 bytes
    // run to the sector's end.
    return size == kRaw ? raw : raw.substr(16, size);
}

std::string stored_run(const BurnDisc& disc, const BurnTrack& track, std::int32_t from,
                       std::int32_t to, Stored stored) {
    std::string bytes;
    for (std::int32_t lba = from; lba <= to; ++lba)
        bytes += stored_sector(disc, track, lba, stored);
    return bytes;
}

std::string chunk(const char* id, const std::string& body) {
    std::string out(id, 4);
    be(out, body.size(), 4);
    return out + body;
}

std::uint8_t bcd(int value) {
    return static_cast<std::uint8_t>(value / 10 * 16 + value % 10);
}

void cue_point(std::string& out, int version, std::uint8_t control, std::uint8_t track, int index,
               std::int32_t lba) {
    out += static_cast<char>(control << 4 | 1);
    out += static_cast<char>(track);
    out += static_cast<char>(bcd(index));
    out += '\0';
    if (version == 2) {
        be(out, static_cast<std::uint32_t>(lba), 4);
        return;
    }
    std::int32_t frames = lba + 150;
    out += '\0';
    out += static_cast<char>(frames / 4500);
    out += static_cast<char>(frames / 75 % 60);
    out += static_cast<char>(frames % 75);
}

std::uint8_t nrg_mode(const BurnTrack& track, Stored stored) {
    switch (track.mode) {
        case TrackMode::audio:
            return stored == Stored::with_subchannel ? 0x10 : 0x07;
        case TrackMode::mode1:
            return stored == Stored::with_subchannel ? 0x0F : stored == Stored::raw ? 0x05 : 0x00;
        case TrackMode::mode2:
            return stored == Stored::with_subchannel ? 0x11 : stored == Stored::raw ? 0x06 : 0x03;
    }
    return 0;
}

std::string padded(const std::string& text, std::size_t size) {
    std::string out = text.substr(0, size);
    out.resize(size, '\0');
    return out;
}

// The two seconds before LBA 0 belong to the first track's pregap.
std::int32_t start_of(const BurnDisc& disc, std::size_t n, bool lead_in) {
    return n == 0 && lead_in ? -kLeadInPregap : disc.tracks[n].start;
}

}  // namespace

BurnDisc mixed_burn_disc(const std::string& blocks) {
    BurnDisc disc;
    disc.sectors = mixed_sectors();
    disc.blocks = blocks;
    disc.catalog = Mixed::kCatalog;
    BurnTrack data;
    data.last = Mixed::kTrack2Start - 1;
    BurnTrack second;
    second.mode = TrackMode::audio;
    second.control = vdrive::kControlPreEmphasis;
    second.start = Mixed::kTrack2Start;
    second.first = Mixed::kTrack2First;
    second.indexes = {Mixed::kTrack2Index2};
    second.last = Mixed::kTrack3First - 1;
    BurnTrack third;
    third.mode = TrackMode::audio;
    third.control = 0;
    third.start = third.first = Mixed::kTrack3First;
    third.last = Mixed::kSectors - 1;
    third.isrc = Mixed::kIsrc;
    disc.tracks = {data, second, third};
    return disc;
}

std::string two_cd_text_packs() {
    return std::string(
        "\x80\x00\x00\x00"
        "MIXED DISC\0\0\x12\x34"
        "\x8F\x00\x01\x00"
        "\x01\x01\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x56\x78",
        36);
}

BurnDisc xa_burn_disc() {
    BurnDisc disc;
    for (std::int32_t lba = 0; lba < 200; ++lba) {
        std::string sector(kRaw, '\0');
        auto* s = reinterpret_cast<std::uint8_t*>(sector.data());
        if (lba < 60) {
            std::memset(s + 1, 0xFF, 10);
            std::int32_t address = lba + 150;
            s[12] = bcd(address / 4500);
            s[13] = bcd(address / 75 % 60);
            s[14] = bcd(address % 75);
            s[15] = 2;
            bool form2 = lba % 2 == 1;
            std::uint8_t submode = form2 ? 0x20 : 0x08;
            std::uint8_t subheader[4] = {1, static_cast<std::uint8_t>(lba % 4), submode, 0};
            std::memcpy(s + 16, subheader, 4);
            std::memcpy(s + 20, subheader, 4);
            for (std::size_t i = 24; i < (form2 ? 2348u : 2072u); ++i)
                s[i] = static_cast<std::uint8_t>(i * 5 + static_cast<std::size_t>(lba) * 11);
            if (form2) {
                ecc::regenerate_form2(s);
            } else {
                ecc::regenerate_form1(s);
            }
        } else if (lba >= 135) {
            for (std::size_t i = 0; i < kRaw; ++i)
                s[i] = static_cast<std::uint8_t>(i * 3 + static_cast<std::size_t>(lba));
        }
        disc.sectors += sector;
    }
    BurnTrack data;
    data.mode = TrackMode::mode2;
    data.last = 59;
    BurnTrack audio;
    audio.mode = TrackMode::audio;
    audio.control = 0;
    audio.start = 60;
    audio.first = 135;
    audio.last = 199;
    disc.tracks = {data, audio};
    return disc;
}

// The tracks of session `session`: [begin, end) of disc.tracks.
std::pair<std::size_t, std::size_t> session_tracks(const BurnDisc& disc, int session) {
    std::size_t begin = 0;
    while (disc.tracks[begin].session != session) ++begin;
    std::size_t end = begin;
    while (end < disc.tracks.size() && disc.tracks[end].session == session) ++end;
    return {begin, end};
}

BurnDisc iso_burn_disc(const std::string& iso) {
    auto sectors = static_cast<std::int32_t>(iso.size() / 2048);
    BurnDisc disc;
    for (std::int32_t lba = 0; lba < sectors; ++lba) {
        std::string sector = raw_sector(lba).substr(0, 16) +
                             iso.substr(static_cast<std::size_t>(lba) * 2048, 2048) +
                             std::string(288, '\0');
        ecc::regenerate_mode1(reinterpret_cast<std::uint8_t*>(sector.data()));
        disc.sectors += sector;
    }
    for (std::int32_t lba = sectors; lba < sectors + 60; ++lba)
        disc.sectors += mixed_sector(lba % 60 + 220);
    BurnTrack data;
    data.last = sectors - 1;
    BurnTrack audio;
    audio.mode = TrackMode::audio;
    audio.control = 0;
    audio.start = audio.first = sectors;
    audio.last = sectors + 59;
    disc.tracks = {data, audio};
    return disc;
}

BurnDisc extra_burn_disc() {
    BurnDisc disc;
    BurnTrack one;
    one.mode = TrackMode::audio;
    one.control = 0;
    one.last = 74;
    BurnTrack two = one;
    two.start = two.first = 75;
    two.last = 149;
    BurnTrack data;
    data.session = 2;
    data.start = 150 + vdrive::between_sessions(1);
    data.first = data.start + vdrive::kSessionPregap;
    data.last = data.first + 39;
    disc.tracks = {one, two, data};
    disc.sectors.assign(static_cast<std::size_t>(data.last + 1) * kRaw, '\0');
    for (std::int32_t lba = 0; lba <= data.last; ++lba) {
        if (lba > two.last && lba < data.start) continue;  // between the sessions
        std::string sector = mixed_sector(lba + 200);
        if (lba >= data.start) {
            // Mode 1 with its header for where it now stands; zeros in the
            // pregap.
            sector =
                raw_sector(lba).substr(0, 16) +
                (lba < data.first ? std::string(2336, '\0') : mixed_sector(lba % 40).substr(16));
            ecc::regenerate_mode1(reinterpret_cast<std::uint8_t*>(sector.data()));
        }
        disc.sectors.replace(static_cast<std::size_t>(lba) * kRaw, kRaw, sector);
    }
    return disc;
}

harness::Files nrg_image(const BurnDisc& disc, const NrgOptions& options) {
    int v = options.version;
    int wide = v == 2 ? 8 : 4;
    bool lead_in = options.lead_in_pregap && !options.track_at_once;
    std::string data;
    std::string chunks;
    std::string infos;
    for (int session = 1; session <= disc.sessions(); ++session) {
        auto [begin, end] = session_tracks(disc, session);
        std::string entries;
        std::string cue;
        const BurnTrack& first = disc.tracks[begin];
        // The lead-in, two seconds before the session's first sector.
        cue_point(cue, v, first.control, 0, 0,
                  (session == 1 ? 0 : start_of(disc, begin, true)) - kLeadInPregap);
        for (std::size_t n = begin; n < end; ++n) {
            const BurnTrack& t = disc.tracks[n];
            std::uint8_t number = bcd(static_cast<int>(n) + 1);
            std::int32_t from = options.track_at_once ? t.first : start_of(disc, n, lead_in);
            std::uint64_t index0 = data.size();
            data += stored_run(disc, t, from, t.first - 1, options.stored);
            std::uint64_t index1 = data.size();
            data += stored_run(disc, t, t.first, t.last, options.stored);
            if (options.track_at_once) {
                be(entries, index1, wide);
                be(entries, data.size() - index1, wide);
                be(entries, nrg_mode(t, options.stored), 4);
                be(entries, static_cast<std::uint32_t>(t.first), 4);
                be(entries, 0, wide);
            } else {
                entries += padded(t.isrc, 12);
                be(entries, sector_size(t, options.stored), 2);
                entries += static_cast<char>(nrg_mode(t, options.stored));
                entries += std::string("\0\0\x01", 3);
                be(entries, index0, wide);
                be(entries, index1, wide);
                be(entries, data.size(), wide);
            }
            cue_point(cue, v, t.control, number, 0, start_of(disc, n, true));
            cue_point(cue, v, t.control, number, 1, t.first);
            for (std::size_t k = 0; k < t.indexes.size(); ++k)
                cue_point(cue, v, t.control, number, static_cast<int>(k) + 2, t.indexes[k]);
        }
        cue_point(cue, v, 0, 0xAA, 1, disc.tracks[end - 1].last + 1);

        chunks += chunk(v == 2 ? "CUEX" : "CUES", cue);
        if (options.track_at_once) {
            chunks += chunk(v == 2 ? "ETN2" : "ETNF", entries);
        } else {
            std::string dao;
            le(dao, 22 + entries.size(), 4);
            dao += padded(disc.catalog, 14);
            be(dao,
               first.mode == TrackMode::mode2   ? 0x2001
               : first.mode == TrackMode::mode1 ? 1
                                                : 0,
               2);
            dao += static_cast<char>(begin + 1);
            dao += static_cast<char>(end);
            chunks += chunk(v == 2 ? "DAOX" : "DAOI", dao + entries);
        }
        std::string sinf;
        be(sinf, end - begin, 4);
        infos += chunk("SINF", sinf);
    }
    chunks += infos;
    if (!disc.cd_text.empty()) chunks += chunk("CDTX", disc.cd_text);
    chunks += chunk("MTYP", std::string("\0\0\0\x01", 4));
    chunks += chunk("END!", "");
    std::string footer = v == 2 ? "NER5" : "NERO";
    be(footer, data.size(), v == 2 ? 8 : 4);
    return {{"disc.nrg", data + chunks + footer}};
}

harness::Files mds_image(const BurnDisc& disc, const MdsOptions& options) {
    constexpr std::size_t kHeader = 0x58, kSession = 24, kBlock = 80, kExtra = 8;
    auto sessions = static_cast<std::size_t>(disc.sessions());
    // Each session's lead-in points A0, A1 and A2, then its tracks.
    std::size_t blocks = disc.tracks.size() + 3 * sessions;
    std::size_t tracks_at = kHeader + kSession * sessions;
    std::size_t extras_at = tracks_at + blocks * kBlock;
    std::size_t name_block_at = extras_at + blocks * kExtra;
    std::size_t name_at = name_block_at + 16;
    std::string mds = "MEDIA DESCRIPTOR";
    mds += std::string("\x01\x03", 2);
    mds.resize(kHeader, '\0');
    put_le(mds, 0x14, sessions, 2);
    put_le(mds, 0x50, kHeader, 4);

    std::string mdf;
    std::string session_blocks;
    std::string track_blocks;
    std::string extras(blocks * kExtra, '\0');
    std::size_t block_number = 0;
    auto block = [&](std::uint8_t mode, std::uint8_t subchannel, std::uint8_t control,
                     std::uint8_t point, std::int32_t msf_lba, std::size_t sector,
                     std::int32_t first, std::uint64_t offset, bool file) {
        std::string b;
        b += static_cast<char>(mode);
        b += static_cast<char>(subchannel);
        b += static_cast<char>(0x10 | control);
        b += '\0';
        b += static_cast<char>(point);
        b += std::string(4, '\0');
        cd::Msf msf = cd::lba_to_msf(msf_lba);
        b += static_cast<char>(msf.m);
        b += static_cast<char>(msf.s);
        b += static_cast<char>(msf.f);
        le(b, file ? extras_at + block_number * kExtra : 0, 4);
        le(b, sector, 2);
        b += std::string(18, '\0');
        le(b, static_cast<std::uint32_t>(first), 4);
        le(b, offset, 8);
        le(b, file ? 1 : 0, 4);
        le(b, file ? name_block_at : 0, 4);
        b.resize(kBlock, '\0');
        ++block_number;
        track_blocks += b;
    };
    for (int session = 1; session <= disc.sessions(); ++session) {
        auto [begin, end] = session_tracks(disc, session);
        const BurnTrack& t1 = disc.tracks[begin];
        const BurnTrack& tn = disc.tracks[end - 1];
        std::string s;
        le(s, static_cast<std::uint32_t>(start_of(disc, begin, true) - kLeadInPregap), 4);
        le(s, static_cast<std::uint32_t>(tn.last + 1), 4);
        le(s, static_cast<std::uint32_t>(session), 2);
        s += static_cast<char>(end - begin + 3);
        s += static_cast<char>(3);
        le(s, begin + 1, 2);
        le(s, end, 2);
        le(s, 0, 4);
        le(s, tracks_at + block_number * kBlock, 4);
        session_blocks += s;
        // The lead-in points: first track, last track, lead-out, as M:S:F
        // in the place of index 1's.
        block(0, 0, t1.control, 0xA0, cd::msf_to_lba(static_cast<std::int32_t>(begin + 1), 0, 0), 0,
              0, 0, false);
        block(0, 0, tn.control, 0xA1, cd::msf_to_lba(static_cast<std::int32_t>(end), 0, 0), 0, 0, 0,
              false);
        block(0, 0, tn.control, 0xA2, tn.last + 1, 0, 0, 0, false);
        for (std::size_t n = begin; n < end; ++n) {
            const BurnTrack& t = disc.tracks[n];
            std::uint8_t mode = t.mode == TrackMode::audio   ? 0xA9
                                : t.mode == TrackMode::mode1 ? 0xAA
                                                             : 0xAC;
            std::int32_t pregap = n == 0 ? kLeadInPregap : t.first - t.start;
            put_le(extras, block_number * kExtra, static_cast<std::uint32_t>(pregap), 4);
            put_le(extras, block_number * kExtra + 4,
                   static_cast<std::uint32_t>(t.last - t.first + 1), 4);
            block(mode, options.stored == Stored::with_subchannel ? 0x08 : 0, t.control,
                  static_cast<std::uint8_t>(n + 1), t.first, sector_size(t, options.stored),
                  t.first, mdf.size(), true);
            mdf += stored_run(disc, t, t.start, t.last, options.stored);
        }
    }
    mds += session_blocks + track_blocks + extras;
    std::string name_block;
    le(name_block, name_at, 4);
    name_block.resize(16, '\0');
    mds += name_block + options.data_name + std::string(1, '\0');
    return {{"disc.mds", mds}, {"disc.mdf", mdf}};
}

harness::Files cdi_image(const BurnDisc& disc, const CdiOptions& options) {
    bool v2 = options.version == 0x80000004;
    std::string data;
    std::string d;
    le(d, static_cast<std::uint32_t>(disc.sessions()), 2);
    auto track_header_start = [&](std::string& out) {
        le(out, 0, 4);
        out += std::string("\0\0\x01\0\0\0\xFF\xFF\xFF\xFF", 10);
        out += std::string("\0\0\x01\0\0\0\xFF\xFF\xFF\xFF", 10);
        le(out, 0, 4);  // settings
        out += static_cast<char>(8);
        out += "disc.cdi";
        out += std::string(11, '\0');
        le(out, 2, 4);
        le(out, 0, 4);
        le(out, 333000, 4);
    };
    for (int session = 1; session <= disc.sessions(); ++session) {
        auto [begin, end] = session_tracks(disc, session);
        le(d, end - begin, 2);
        for (std::size_t n = begin; n < end; ++n) {
            const BurnTrack& t = disc.tracks[n];
            std::int32_t start = start_of(disc, n, true);
            std::uint32_t pregap = static_cast<std::uint32_t>(t.first - start);
            std::uint32_t length = static_cast<std::uint32_t>(t.last - t.first + 1);
            data += stored_run(disc, t, start, t.last, options.stored);
            std::size_t size = sector_size(t, options.stored);
            track_header_start(d);
            le(d, 2, 2);
            le(d, pregap, 4);
            le(d, length, 4);
            d += std::string(6, '\0');
            le(d, t.mode == TrackMode::audio ? 0 : t.mode == TrackMode::mode1 ? 1 : 2, 4);
            le(d, 0, 4);
            le(d, static_cast<std::uint32_t>(session - 1), 4);
            le(d, n - begin, 4);  // the track within its session
            le(d, static_cast<std::uint32_t>(t.first), 4);
            le(d, pregap + length, 4);
            d += std::string(16, '\0');
            le(d, size == 2048 ? 0 : size == 2336 ? 1 : 2, 4);
            le(d, t.mode == TrackMode::audio ? 0 : 4, 4);
            d += '\0';
            le(d, pregap + length, 4);
            d += std::string(20, '\0');
            if (!v2) d += std::string(9, '\0');
        }
        // The session's end: its type, a zero, where the last session starts.
        le(d, disc.tracks[end - 1].mode == TrackMode::audio ? 0 : 2, 4);
        le(d, 0, 4);
        le(d, static_cast<std::uint32_t>(start_of(disc, begin, true)), 4);
        if (!v2) d += '\0';
    }
    le(d, 0, 2);  // no session after the last
    if (!v2) track_header_start(d);
    le(d, static_cast<std::uint32_t>(disc.count()), 4);
    d += static_cast<char>(4);
    d += "DISC";
    if (!v2) d += '\0';
    le(d, 1, 4);
    le(d, 1, 4);
    d += std::string(29, '\0');
    le(d, options.version, 4);
    std::size_t where = options.version == 0x80000006 ? d.size() + 4 : data.size();
    le(d, where, 4);
    return {{"disc.cdi", data + d}};
}

}  // namespace vdrive_test
