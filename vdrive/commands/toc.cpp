// What the disc holds: READ TOC (formats 0, 1, 2, 4 and 5), READ SUB-CHANNEL
// (formats 1, 2 and 3), READ DISC INFORMATION, READ TRACK INFORMATION.
#include <algorithm>
#include <span>
#include <vector>

#include "cd/address.h"
#include "cd/subchannel.h"
#include "common/byte_order.h"
#include "vdrive/commands.h"
#include "vdrive/subchannel.h"

namespace vdrive {

namespace {

constexpr std::uint8_t kAdrPosition = 0x10;
constexpr std::uint8_t kLeadOut = 0xAA;
constexpr std::size_t kDescriptorLength = 8;

constexpr int kTocTracks = 0;
constexpr int kTocSessions = 1;
constexpr int kTocFull = 2;
constexpr int kTocAtip = 4;
constexpr int kTocCdText = 5;

constexpr std::uint8_t kPointFirstTrack = 0xA0;
constexpr std::uint8_t kPointLastTrack = 0xA1;
constexpr std::uint8_t kPointLeadOut = 0xA2;

constexpr std::uint8_t kNoAudioStatus = 0x15;

std::uint8_t adr_control(const Track& track) {
    return static_cast<std::uint8_t>(kAdrPosition | track.control);
}

void put_descriptor(std::vector<std::uint8_t>& out, std::uint8_t adr_control, std::uint8_t number,
                    std::int32_t lba, bool msf) {
    std::uint8_t d[kDescriptorLength] = {0, adr_control, number, 0};
    put_address(lba, msf, d + 4);
    out.insert(out.end(), d, d + sizeof d);
}

void put_msf_bytes(std::int32_t lba, std::uint8_t* out) {
    cd::Msf at = cd::lba_to_msf(lba);
    out[0] = static_cast<std::uint8_t>(at.m);
    out[1] = static_cast<std::uint8_t>(at.s);
    out[2] = static_cast<std::uint8_t>(at.f);
}

constexpr std::uint8_t kPointNextSession = 0xB0;
constexpr std::uint8_t kPointFirstLeadIn = 0xC0;
// What a pressed disc gives as the last lead-out a session may start at
// (79:59:74) and its B0's count of mode 5 pointers.
constexpr std::int32_t kLastPossibleLeadOut = (79 * 60 + 59) * 75 + 74 - cd::kLbaOffset;
constexpr std::uint8_t kMode5Pointers = 0x02;
constexpr std::uint8_t kAdrMode5 = 0x50;

// The tracks of session `session`, as a range of the track list.
std::span<const Track> tracks_of(const Image& image, int session) {
    auto begin = std::find_if(image.tracks.begin(), image.tracks.end(),
                              [&](const Track& t) { return t.session == session; });
    auto end = std::find_if(begin, image.tracks.end(),
                            [&](const Track& t) { return t.session != session; });
    return {begin, end};
}

TocEntry point_at(int session, std::uint8_t adr_control, std::uint8_t point, std::int32_t lba) {
    TocEntry entry{static_cast<std::uint8_t>(session), adr_control, 0, point};
    put_msf_bytes(lba, &entry.pmin);
    return entry;
}

}  // namespace

// Every session but the last says where the next one starts (B0), and the
// first also where the disc's first lead-in starts (C0).
std::vector<TocEntry> full_toc(const Image& image) {
    if (!image.stored_toc.empty()) return image.stored_toc;
    std::vector<TocEntry> entries;
    for (int session = 1; session <= image.sessions(); ++session) {
        std::span<const Track> tracks = tracks_of(image, session);
        const Track& first = tracks.front();
        const Track& last = tracks.back();
        TocEntry a0{static_cast<std::uint8_t>(session), adr_control(first), 0, kPointFirstTrack};
        a0.pmin = static_cast<std::uint8_t>(first.number);
        a0.psec = disc_type_of(tracks);
        TocEntry a1{static_cast<std::uint8_t>(session), adr_control(last), 0, kPointLastTrack};
        a1.pmin = static_cast<std::uint8_t>(last.number);
        entries.insert(entries.end(), {a0, a1,
                                       point_at(session, adr_control(last), kPointLeadOut,
                                                image.lead_out_of(session))});
        for (const Track& track : tracks)
            entries.push_back(point_at(session, adr_control(track),
                                       static_cast<std::uint8_t>(track.number), track.first));
        if (session == image.sessions()) continue;
        // The next session's program area, after the lead-out and lead-in.
        TocEntry b0 = point_at(session, kAdrMode5, kPointNextSession, kLastPossibleLeadOut);
        put_msf_bytes(tracks_of(image, session + 1).front().start, &b0.min);
        b0.zero = kMode5Pointers;
        entries.push_back(b0);
        // Times before 00:00:00 count down from 100 minutes.
        if (session == 1)
            entries.push_back(point_at(session, kAdrMode5, kPointFirstLeadIn,
                                       100 * cd::kFramesPerMinute - kLeadIn - cd::kLbaOffset));
    }
    return entries;
}

namespace {

void finish(const Request& request, scsi::Outcome& reply, std::vector<std::uint8_t>& answer,
            std::uint32_t allocation) {
    cdkit::put_be16(answer.data(), static_cast<std::uint32_t>(answer.size() - 2));
    give(request, reply, answer.data(), static_cast<std::uint32_t>(answer.size()), allocation);
}

}  // namespace

void read_toc(const Request& request, scsi::Outcome& reply) {
    const std::uint8_t* cdb = request.cdb;
    const Image& image = request.disc.image;
    bool msf = cdb[1] & 0x02;
    int format = cdb[2] & 0x0F;
    if (format == 0) format = cdb[9] >> 6;  // where older hosts put it
    std::uint8_t starting = cdb[6];
    std::uint32_t allocation = cdkit::get_be16(cdb + 7);
    const Track& first = image.tracks.front();
    const Track& last = image.tracks.back();
    std::vector<std::uint8_t> answer(4, 0);
    switch (format) {
        case kTocTracks: {
            if (starting > last.number && starting != kLeadOut) {
                set_check_condition(reply, scsi::kInvalidFieldInCdb);
                return;
            }
            answer[2] = static_cast<std::uint8_t>(first.number);
            answer[3] = static_cast<std::uint8_t>(last.number);
            if (starting != kLeadOut) {
                for (const Track& track : image.tracks) {
                    if (track.number < starting) continue;
                    put_descriptor(answer, adr_control(track),
                                   static_cast<std::uint8_t>(track.number), track.first, msf);
                }
            }
            // The lead-out takes the control bits of the last track.
            put_descriptor(answer, adr_control(last), kLeadOut, image.sectors, msf);
            break;
        }
        case kTocSessions: {
            // The first track of the last session, where a host finds the
            // newest file system.
            const Track& newest = tracks_of(image, image.sessions()).front();
            answer[2] = 1;
            answer[3] = static_cast<std::uint8_t>(image.sessions());
            put_descriptor(answer, adr_control(newest), static_cast<std::uint8_t>(newest.number),
                           newest.first, msf);
            break;
        }
        case kTocFull: {
            answer[2] = 1;
            answer[3] = static_cast<std::uint8_t>(image.sessions());
            for (const TocEntry& e : full_toc(image)) {
                if (e.session < starting) continue;
                answer.insert(answer.end(), {e.session, e.adr_control, e.tno, e.point, e.min, e.sec,
                                             e.frame, e.zero, e.pmin, e.psec, e.pframe});
            }
            break;
        }
        case kTocCdText:
            if (image.cd_text.empty()) {
                set_check_condition(reply, scsi::kInvalidFieldInCdb);
                return;
            }
            answer.insert(answer.end(), image.cd_text.begin(), image.cd_text.end());
            break;
        case kTocAtip:  // a pressed disc has no ATIP
        default:
            set_check_condition(reply, scsi::kInvalidFieldInCdb);
            return;
    }
    finish(request, reply, answer, allocation);
}

void read_sub_channel(const Request& request, scsi::Outcome& reply) {
    const std::uint8_t* cdb = request.cdb;
    const Image& image = request.disc.image;
    bool msf = cdb[1] & 0x02;
    bool subq = cdb[2] & 0x40;
    int format = cdb[3];
    std::uint32_t allocation = cdkit::get_be16(cdb + 7);
    if (format < 1 || format > 3) {
        set_check_condition(reply, scsi::kInvalidFieldInCdb);
        return;
    }
    std::vector<std::uint8_t> answer = {0, kNoAudioStatus, 0, 0};
    if (subq) {
        std::int32_t at = std::clamp(request.state.position, 0, image.sectors - 1);
        const Track& here = image.track_at(at);
        std::vector<std::uint8_t> data(format == 1 ? 12 : 20, 0);
        data[0] = static_cast<std::uint8_t>(format);
        if (format == 1) {
            data[1] = adr_control(here);
            data[2] = static_cast<std::uint8_t>(here.number);
            data[3] = static_cast<std::uint8_t>(here.index_at(at));
            put_address(at, msf, data.data() + 4);
            put_address(at - here.first, msf, data.data() + 8);
        } else if (format == 2) {
            if (!image.catalog.empty()) {
                data[4] = 0x80;  // MCVAL
                std::copy(image.catalog.begin(), image.catalog.end(), data.begin() + 5);
            }
        } else {
            std::uint8_t number = cdb[6];
            auto track = std::find_if(image.tracks.begin(), image.tracks.end(),
                                      [&](const Track& t) { return t.number == number; });
            if (track == image.tracks.end()) {
                set_check_condition(reply, scsi::kInvalidFieldInCdb);
                return;
            }
            data[1] = adr_control(*track);
            data[2] = number;
            if (track->isrc.size() == 12) {
                data[4] = 0x80;  // TCVAL
                std::copy(track->isrc.begin(), track->isrc.end(), data.begin() + 5);
            }
        }
        answer.insert(answer.end(), data.begin(), data.end());
    }
    cdkit::put_be16(answer.data() + 2, static_cast<std::uint32_t>(answer.size() - 4));
    give(request, reply, answer.data(), static_cast<std::uint32_t>(answer.size()), allocation);
}

void read_disc_information(const Request& request, scsi::Outcome& reply) {
    const Image& image = request.disc.image;
    if ((request.cdb[1] & 0x07) != 0) {  // only the standard disc information
        set_check_condition(reply, scsi::kInvalidFieldInCdb);
        return;
    }
    std::vector<std::uint8_t> answer(34, 0);
    answer[2] = 0x0E;  // not erasable, last session complete, disc finalized
    std::span<const Track> newest = tracks_of(image, image.sessions());
    answer[3] = static_cast<std::uint8_t>(image.tracks.front().number);
    answer[4] = static_cast<std::uint8_t>(image.sessions());
    answer[5] = static_cast<std::uint8_t>(newest.front().number);  // of the last session
    answer[6] = static_cast<std::uint8_t>(newest.back().number);
    answer[7] = 0x20;  // unrestricted use
    answer[8] = image.disc_type();
    // A finalized disc has no next session to start.
    std::fill(answer.begin() + 16, answer.begin() + 24, 0xFF);
    finish(request, reply, answer, cdkit::get_be16(request.cdb + 7));
}

void read_track_information(const Request& request, scsi::Outcome& reply) {
    const std::uint8_t* cdb = request.cdb;
    const Image& image = request.disc.image;
    std::uint32_t address = cdkit::get_be32(cdb + 2);
    const Track* track = nullptr;
    switch (cdb[1] & 0x03) {
        case 0:  // an LBA in the track
            if (address < static_cast<std::uint32_t>(image.sectors))
                track = &image.track_at(static_cast<std::int32_t>(address));
            break;
        case 1:  // a track number (the lead-in's 0 gives the first track)
            for (const Track& t : image.tracks)
                if (static_cast<std::uint32_t>(t.number) == address ||
                    (address == 0 && &t == &image.tracks.front()))
                    track = &t;
            break;
        case 2:  // a session number: its first track
            if (address >= 1 && address <= static_cast<std::uint32_t>(image.sessions()))
                track = tracks_of(image, static_cast<int>(address)).data();
            break;
        default:
            break;
    }
    if (track == nullptr) {
        set_check_condition(reply, scsi::kInvalidFieldInCdb);
        return;
    }
    std::size_t i = static_cast<std::size_t>(track - image.tracks.data());
    std::int32_t next = i + 1 < image.tracks.size() && image.tracks[i + 1].session == track->session
                            ? image.tracks[i + 1].first
                            : image.lead_out_of(track->session);
    std::vector<std::uint8_t> answer(36, 0);
    answer[2] = static_cast<std::uint8_t>(track->number);
    answer[3] = static_cast<std::uint8_t>(track->session);
    answer[5] = track->control;
    answer[6] = track->mode == TrackMode::audio   ? 0x0F
                : track->mode == TrackMode::mode1 ? 0x01
                                                  : 0x02;
    cdkit::put_be32(answer.data() + 8, static_cast<std::uint32_t>(track->first));
    cdkit::put_be32(answer.data() + 24, static_cast<std::uint32_t>(next - track->first));
    cdkit::put_be32(answer.data() + 28, static_cast<std::uint32_t>(track->last));
    finish(request, reply, answer, cdkit::get_be16(cdb + 7));
}

}  // namespace vdrive
