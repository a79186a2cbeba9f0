// A cue sheet that describes one data track in one image file: the only kind
// the image drive serves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vdrive {

struct CueSheet {
    std::string file;          // as the sheet names it, relative to the sheet
    std::int32_t sector_size;  // 2352 (MODE1/2352) or 2048 (MODE1/2048)
    std::int32_t first_frame;  // where INDEX 01 stands in the file, in sectors
};

// Reads the sheet's text into `sheet`. False when it is not such a sheet;
// `why` then says what is wrong, in words fit for an error line.
bool parse_cue_sheet(std::string_view text, CueSheet& sheet, std::string& why);

}  // namespace vdrive
