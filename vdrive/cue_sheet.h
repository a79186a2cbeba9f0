// A cue sheet: the files of an image and the tracks in them, as the sheet
// writes them. formats/cue.cpp lays them out as a disc.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cd/cd_text.h"
#include "vdrive/image.h"

namespace vdrive {

struct CueIndex {
    int number = 0;
    std::int32_t frame = 0;  // where it stands in its file, in sectors of its track
};

struct CueTrack {
    int number = 0;
    int session = 1;  // from the REM SESSION before it
    TrackMode mode = TrackMode::mode1;
    std::int32_t sector_size = kRawSectorSize;  // as stored: 2352, 2048 or 2336
    std::uint8_t flags = 0;                     // FLAGS as control bits (DCP, 4CH, PRE)
    std::int32_t pregap = 0;                    // PREGAP: sectors not in the file, before index 0
    std::int32_t postgap = 0;                   // POSTGAP: sectors not in the file, after the track
    std::vector<CueIndex> indexes;              // in order; index 1 always there
    std::string isrc;
    cd::TrackText text;    // TITLE, PERFORMER, ... after its TRACK
    std::size_t file = 0;  // index into CueSheet::files
    int line = 0;          // of its TRACK command
};

struct CueFile {
    std::string name;  // as the sheet writes it
    int line = 0;
    bool motorola = false;  // audio samples most significant byte first
};

struct CueSheet {
    std::vector<CueFile> files;
    std::vector<CueTrack> tracks;
    std::string catalog;
    cd::TrackText text;        // TITLE, PERFORMER, ... before the first TRACK
    std::string cd_text_file;  // CDTEXTFILE: CD-Text packs as a drive reads them
    int cd_text_line = 0;
    std::vector<std::string> notes;  // what the sheet holds that is not served
};

// Reads the sheet's text into `sheet`. False when it is no sheet the drive
// serves; `why` then says what is wrong and on which line, in words fit for
// an error line.
bool parse_cue_sheet(std::string_view text, CueSheet& sheet, std::string& why);

}  // namespace vdrive
