// The image formats the drive serves, one file each under formats/: a probe
// that says whether a file is of the format, and an opener that reads its
// layout. The registry lists them in the order they are tried.
#pragma once

#include <span>
#include <string>

#include "platform/file_reader.h"
#include "vdrive/image.h"

namespace vdrive {

struct Format {
    const char* name;
    // Whether `file`, named `path`, is of this format: a cheap look at its
    // name or first bytes.
    bool (*probe)(const std::string& path, const platform::FileReader& file);
    // Its layout; false with `why` when it is of the format but cannot be
    // served.
    bool (*open)(const std::string& path, const platform::FileReader& file, Image& image,
                 std::string& why);
};

std::span<const Format* const> formats();

// formats/cue.cpp, formats/raw.cpp, formats/iso.cpp
extern const Format kCueFormat;
extern const Format kRawFormat;
extern const Format kIsoFormat;

// Helpers the formats share (formats.cpp).
// Whether the sync pattern stands at `offset`.
bool starts_with_sync(const platform::FileReader& file, std::int64_t offset);
// The sectors of `track` that its file holds from `first_byte` on, within
// what headers can address, as its last LBA; false with `why` ("holds no
// whole sector", "holds N sectors, more than...").
bool count_sectors(std::int64_t file_size, Track& track, std::string& why);

}  // namespace vdrive
