// A disc image opened through the image drive's format registry, read as
// the sectors it stores: what a repair writes back goes where they came
// from, in the image's own layout.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vdrive/disc.h"
#include "vdrive/formats.h"

namespace eccsweep {

// How a sector is stored, as far as checking it goes.
enum class Stored {
    raw,        // all 2352 bytes
    mode2,      // the 2336 bytes after a Mode 2 header
    user_data,  // the 2048 bytes of Mode 1 user data, without EDC or ECC
    nothing,    // a gap the sheet asks for, not in any file
};

struct Dump {
    std::string path;
    // The files it was opened among, where its sheet's names are looked up.
    const platform::FileSystem* files = nullptr;
    const vdrive::Format* format = nullptr;
    vdrive::Disc disc;
    // What the headers count from: the address in the header of a sector at
    // LBA n is n + offset (0 but for raw sectors of a disc's later part).
    std::int32_t offset = 0;
    // The C2 pointers a drive gave with its sectors (ecc/c2.h), one block of
    // ecc::kC2Size bytes for each from LBA 0 on; none for the sectors past
    // the end of the file, nullptr for a dump without them.
    std::string c2_path;
    std::unique_ptr<platform::FileReader> c2;

    const vdrive::Image& image() const { return disc.image; }
};

// Opens an image and reads its layout. False with `why` (words to follow
// the path on an error line) for anything but an image whose data sectors
// carry their error fields: an ISO image has none to check.
bool open_dump(const platform::FileSystem& files, const std::string& path, Dump& dump,
               std::string& why);

// The file of C2 pointers that goes with an image by its name: the image's
// name with .c2 for its extension (disc.cue and disc.bin: disc.c2).
std::string c2_beside(const std::string& image_path);

// Opens the C2 pointers of `dump`: the file `path`, or with "" the one
// beside the dump when there is one. False with `why` (a sentence naming
// the file) when a named file does not open, or its length is not a whole
// number of sectors' pointers, or is more than the image's sectors have.
bool open_c2(const platform::FileSystem& files, const std::string& path, Dump& dump,
             std::string& why);

// The C2 pointers of `count` sectors from `lba` on, ecc::kC2Size bytes
// each: zero (no byte flagged) for those past the end of the file. False
// when the file cannot be read.
bool read_c2(const Dump& dump, std::int32_t lba, std::int32_t count, std::uint8_t* pointers);

// Whether `other` lays out the same disc as `first`: tracks, modes and how
// every sector is stored. False with `why` saying what differs.
bool same_layout(const Dump& first, const Dump& other, std::string& why);

Stored stored_at(const vdrive::Image& image, std::int32_t lba);

// The bytes of a stored sector within its 2352-byte frame.
struct Span {
    std::size_t first = 0;
    std::size_t size = 0;
};
Span stored_span(Stored stored);

// Where the stored bytes of the sector at `lba` lie: the image file and the
// byte offset of the frame's stored span.
struct Place {
    std::size_t file = 0;
    std::int64_t offset = 0;
};
Place place_of(const vdrive::Image& image, std::int32_t lba);

// Reads the frames of `count` sectors from `lba` on, each 2352 bytes, all
// stored raw or after a Mode 2 header (whose sync and header are then made
// from the address). False when a file cannot be read.
bool read_frames(const Dump& dump, std::int32_t lba, std::int32_t count, std::uint8_t* frames,
                 std::vector<std::uint8_t>& scratch);

}  // namespace eccsweep
