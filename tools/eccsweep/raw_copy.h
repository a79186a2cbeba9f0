// The repaired copy of an image whose own layout is not written back (a
// Nero, Alcohol or DiscJuggler image, a CHD): every sector of the disc as a
// drive reads it, 2352 bytes, in one file for each session; a cue sheet
// that names them, with each track's mode, flags, ISRC and indexes, the
// catalogue number and the sessions; the CD-Text packs in a CDTEXTFILE; and
// the subchannel, one block for each LBA, where the image keeps its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/eccsweep/dump.h"

namespace eccsweep {

// Whether a repaired copy of an image of this format keeps its layout, its
// files copied with the repaired sectors written in.
bool keeps_layout(const vdrive::Format* format);

// The LBAs the file of each session holds, from `first` up to `end`: from
// LBA 0 in the first session; from the index 1 of a later session's first
// track (its pregap is made up when the sheet is read, as disc archives'
// sheets have it); up to the session's lead-out.
struct SessionFile {
    std::int32_t first = 0;
    std::int32_t end = 0;
};
std::vector<SessionFile> session_files(const vdrive::Image& image);

// The cue sheet of the copy: `names[k]` is the file of session k + 1;
// `cd_text` the CDTEXTFILE's name, or "" for none.
std::string cue_sheet(const vdrive::Image& image, const std::vector<std::string>& names,
                      const std::string& cd_text);

// Whether the image keeps a subchannel of its own (beside its sectors or
// in a file of its own), which the copy then keeps too.
bool keeps_subchannel(const vdrive::Image& image);

// Writes the sessions' files to `data`, the subchannel to `subchannel`
// (unless ""), the CD-Text packs to `cd_text` (unless ""), each sector in
// `changed` (in order) as `fix` gives it. `written` gets each file once it
// is made. False with `why`.
bool write_raw_copy(const Dump& first, const std::vector<std::string>& data,
                    const std::string& subchannel, const std::string& cd_text,
                    const std::vector<std::int32_t>& changed,
                    const std::function<bool(std::int32_t, std::uint8_t*)>& fix,
                    std::vector<std::string>& written, std::string& why);

}  // namespace eccsweep
