// Disc images as burning programs write them, made in the test from a disc
// whose every byte is known: Nero (.nrg), Alcohol (.mds and .mdf) and
// DiscJuggler (.cdi), each written from the public descriptions of its
// layout, with what each can and cannot carry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/harness/process.h"
#include "vdrive/image.h"

namespace vdrive_test {

struct BurnTrack {
    vdrive::TrackMode mode = vdrive::TrackMode::mode1;
    std::uint8_t control = vdrive::kControlData;
    std::int32_t start = 0, first = 0, last = 0;  // index 0, index 1, last LBA
    std::vector<std::int32_t> indexes;            // index 2 and on
    std::string isrc;
    int session = 1;
};

struct BurnDisc {
    std::vector<BurnTrack> tracks;
    std::string catalog;
    std::string sectors;  // raw, 2352 bytes each, from LBA 0 to the lead-out
    std::string blocks;   // raw P-W, 96 bytes each, or none
    std::string cd_text;  // packs of 18 bytes, or none
    std::int32_t count() const { return static_cast<std::int32_t>(sectors.size() / 2352); }
    int sessions() const { return tracks.back().session; }
};

// The mixed-mode disc of mixed_disc.h, with `blocks` as its subchannel (may
// be empty).
BurnDisc mixed_burn_disc(const std::string& blocks);
// Two CD-Text packs (a disc title and a size pack), their CRCs as a file
// may hold them.
std::string two_cd_text_packs();

// A CD-ROM XA disc: track 1 Mode 2 sectors alternately Form 1 and Form 2
// (LBA 0 to 59, EDC and ECC good), track 2 audio after a pregap of 75
// (LBA 60 to 134, index 1 at 135, to 199).
BurnDisc xa_burn_disc();

// A data-first disc: track 1 Mode 1 whose user data is `iso` (2048-byte
// sectors), then track 2, 60 sectors of audio without a pregap.
BurnDisc iso_burn_disc(const std::string& iso);
// A CD-Extra: session 1 two audio tracks (LBA 0 to 74, 75 to 149), session 2
// after the lead-out and lead-in between them a Mode 1 track of 40 sectors
// after its pregap of two seconds. Sectors between the sessions are zeros.
BurnDisc extra_burn_disc();

// How the sectors of data tracks are stored: as read (2352 bytes), their
// user data only (Mode 1 2048, Mode 2 2336), or as read with their 96 bytes
// of subchannel (every track then, audio too).
// For Alcohol images also as read with the 16 bytes of the Q channel alone.
enum class Stored { raw, cooked, with_subchannel, with_q };

struct NrgOptions {
    int version = 2;             // 1: NERO, CUES, DAOI, ETNF; 2: NER5, CUEX, DAOX, ETN2
    bool track_at_once = false;  // ETNF/ETN2 instead of DAOI/DAOX; gaps not stored
    Stored stored = Stored::raw;
    bool lead_in_pregap = true;  // the 150 sectors before LBA 0 stored, as Nero does
};
// "disc.nrg".
harness::Files nrg_image(const BurnDisc& disc, const NrgOptions& options);

struct MdsOptions {
    Stored stored = Stored::raw;
    std::string data_name = "*.mdf";  // as the .mds names its data file
};
// "disc.mds" and "disc.mdf".
harness::Files mds_image(const BurnDisc& disc, const MdsOptions& options);

struct CdiOptions {
    std::uint32_t version = 0x80000006;  // 0x80000004 (2), 0x80000005 (3), 0x80000006 (3.5)
    Stored stored = Stored::raw;         // with_subchannel is not a CDI sector size
};
// "disc.cdi".
harness::Files cdi_image(const BurnDisc& disc, const CdiOptions& options);

}  // namespace vdrive_test
