// The repaired image: a copy of every file of the first image, with the
// sectors that changed written in, and a sheet that names the copies. It is
// written beside the first image as NAME.fixed.EXT, or under the name
// --output gives, and never over a file of any input.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/eccsweep/dump.h"

namespace eccsweep {

struct OutputPlan {
    std::string sheet;              // the sheet that names the data files
    std::vector<std::string> data;  // the copy of each file of the first image, in order
    std::string subchannel;         // the copy of its subchannel file, or ""
    // An image whose layout is not written back goes out as raw sectors with
    // a cue sheet (raw_copy.h), its CD-Text packs in a file of their own.
    bool raw_copy = false;
    std::string cd_text;  // or ""

    // Every file, the sheet first.
    std::vector<std::string> files() const;
};

// Names the files: `requested` names what the first image's path names (the
// sheet, or the data file of raw sectors); the others take its name without
// the extension: BASE.bin (BASE.1.bin, BASE.2.bin, ... for several data
// files; BASE.img for a CloneCD image), BASE.sub, BASE.cue for raw sectors.
// An image whose layout is not written back (Nero, Alcohol, DiscJuggler,
// CHD) becomes BASE.cue, BASE.bin (BASE.1.bin, ... a session each),
// BASE.sub where it keeps a subchannel and BASE.cdt where it has CD-Text.
// False with `why` when one would be a file of an input or two would be one.
bool plan_output(const std::vector<Dump>& dumps, const std::string& requested, OutputPlan& plan,
                 std::string& why);

// Whether `path` is one of the files of the inputs.
bool is_input(const std::vector<Dump>& dumps, const std::string& path);

// Writes the repaired image. `changed` lists the sectors (in order) whose
// stored bytes differ from the first image's; `fix` gives the frame of one.
// False with `why` after removing what it wrote.
bool write_output(const OutputPlan& plan, const Dump& first,
                  const std::vector<std::int32_t>& changed,
                  const std::function<bool(std::int32_t, std::uint8_t*)>& fix, std::string& why);

// A sheet's text with the image files its FILE (and, in a cdrdao table of
// contents, DATAFILE and AUDIOFILE) commands name replaced by `names` (one
// for each file of `image`, found among `files`), quoted.
std::string rename_files(const platform::FileSystem& files, const std::string& text,
                         const std::string& sheet_path, const vdrive::Image& image,
                         const std::vector<std::string>& names);

}  // namespace eccsweep
