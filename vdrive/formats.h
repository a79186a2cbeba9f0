// The image formats the drive serves, one file each under formats/: a probe
// that says whether a file is of the format, and an opener that reads its
// layout. The registry lists them in the order they are tried.
#pragma once

#include <span>
#include <string>

#include "platform/file_reader.h"
#include "platform/file_system.h"
#include "vdrive/image.h"

namespace vdrive {

struct Format {
    const char* name;
    // Whether `file`, named `path`, is of this format: a cheap look at its
    // name or first bytes.
    bool (*probe)(const std::string& path, const platform::FileReader& file);
    // Its layout; false with `why` when it is of the format but cannot be
    // served. The files it names are found in `files`, beside `path`.
    bool (*open)(const platform::FileSystem& files, const std::string& path,
                 const platform::FileReader& file, Image& image, std::string& why);
};

std::span<const Format* const> formats();

// formats/<name>.cpp
extern const Format kCueFormat;
extern const Format kCloneCdFormat;
extern const Format kTocFormat;
extern const Format kNrgFormat;
extern const Format kMdsFormat;
extern const Format kCdiFormat;
extern const Format kRawFormat;
extern const Format kIsoFormat;
extern const Format kChdFormat;

// Helpers the formats share (formats.cpp).

// Whether the sync pattern stands at `offset`.
bool starts_with_sync(const platform::FileReader& file, std::int64_t offset);

// A sheet's text, read whole: false with `why` when it is larger than any
// sheet (`most` bytes) or cannot be read.
bool read_sheet(const platform::FileReader& file, std::int64_t most, std::string& text,
                std::string& why);

// Adds the file a sheet at `sheet_path` names as `name` (on line `line`, 0
// for none) to the image and gives its index and size; false with `why`
// when it is not beside the sheet, would leave the sheet's folder, or is no
// regular file.
bool add_sheet_file(const platform::FileSystem& files, const std::string& sheet_path,
                    const std::string& name, int line, Image& image, std::size_t& index,
                    std::int64_t& size, std::string& why);

// The number of subchannel blocks in the .sub file at `path`; 0 when it
// cannot be examined.
std::int32_t subchannel_blocks_of(const platform::FileSystem& files, const std::string& path);

// Whether a name a sheet gives leaves the sheet's folder ("../x", "a/../../x").
bool leaves_folder(const std::string& name);

// Checks that the tracks are in order, contiguous and within what a CD can
// address, and sets `image.sectors`; false with `why`.
bool finish_layout(Image& image, std::string& why);

}  // namespace vdrive
