// Each image format's probe and opener over any sheet or image: the input is
// put as a cue sheet, CloneCD sheet, cdrdao table of contents, raw image or
// ISO image (its first byte says which) into a folder in memory that holds
// small data files beside it. Whatever opens must have a consistent layout (tracks
// in order and contiguous from LBA 0, extents in order covering 0..sectors,
// each naming a file of the image) and every sector it serves must read
// without a read outside its files.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/memory_files.h"
#include "tests/vdrive/test_images.h"
#include "vdrive/disc.h"
#include "vdrive/image.h"

namespace {

// The folder of the sheet and image, and the files sheets may name in it,
// made once.
constexpr char kFolder[] = "/scratch/";

platform::MemoryFiles& scratch() {
    static platform::MemoryFiles files = [] {
        platform::MemoryFiles d;
        std::string at = kFolder;
        d.put(at + "disc.bin", vdrive_test::make_raw_image(20));
        d.put(at + "disc.img", vdrive_test::make_raw_image(20));
        d.put(at + "disc.sub", vdrive_test::make_sub_file(20));
        d.put(at + "audio.bin", std::string(30 * 2352, '\x11'));
        d.put(at + "cooked.iso", std::string(20 * 2048, '\x22'));
        d.put(at + "empty.bin", "");
        d.put(at + "odd.bin", std::string(2351, '\x33'));
        d.put(at + "cdtext.cdt", std::string(3 * 18, '\x80'));
        // Sectors of cdrdao's other modes: Mode 2 after its header, Form 2
        // user data, user data with packed R-W after each sector; a Mode 2
        // file whose subheaders name both forms.
        d.put(at + "mode2.bin", std::string(10 * 2336, '\x44'));
        d.put(at + "form2.bin", std::string(10 * 2324, '\x55'));
        d.put(at + "rw.bin", std::string(10 * (2048 + 96), '\x66'));
        d.put(at + "music.wav",
              std::string("RIFF\x58\x5C\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0"
                          "\x44\xAC\0\0\x10\xB1\x02\0\x04\0\x10\0data\x20\x5C\0\0",
                          44) +
                  std::string(10 * 2352, '\x11'));
        d.put(at + "mix.bin", std::string("\0\0\x08\0\0\0\x08\0", 8) + std::string(2328, '\x77') +
                                  std::string("\0\0\x20\0\0\0\x20\0", 8) +
                                  std::string(2328, '\x77'));
        d.put(at + "sub/x.bin", vdrive_test::make_raw_image(3));
        // Beside the folder: what a sheet leaving it would find.
        d.put("/outside.bin", vdrive_test::make_raw_image(20));
        return d;
    }();
    return files;
}

void check_layout(const vdrive::Image& image) {
    FUZZ_CHECK(!image.tracks.empty());
    FUZZ_CHECK(image.tracks.size() <= vdrive::kMostTracks);
    std::int32_t expected = 0;
    int session = 1;
    for (const vdrive::Track& track : image.tracks) {
        // A later session starts beyond the lead-out and lead-in before it.
        if (track.session != session) {
            FUZZ_CHECK(track.session == session + 1 && track.start > expected);
            expected = track.start;
            session = track.session;
        }
        FUZZ_CHECK(track.start == expected);
        FUZZ_CHECK(track.start <= track.first && track.first <= track.last);
        for (std::int32_t index : track.indexes)
            FUZZ_CHECK(index > track.first && index <= track.last);
        expected = track.last + 1;
    }
    FUZZ_CHECK(image.sectors == expected);
    FUZZ_CHECK(image.sectors > 0 && image.sectors <= vdrive::kMostSectors);
    std::int32_t covered = 0;
    for (const vdrive::Extent& extent : image.extents) {
        FUZZ_CHECK(extent.first == covered && extent.count > 0);
        if (extent.storage != vdrive::Storage::generated &&
            extent.storage != vdrive::Storage::unreadable) {
            FUZZ_CHECK(extent.file < image.files.size());
            FUZZ_CHECK(extent.offset >= 0 && extent.stride > 0);
        }
        covered += extent.count;
    }
    FUZZ_CHECK(covered == image.sectors);
    FUZZ_CHECK(image.cd_text.size() % 18 == 0);
    for (const std::string& file : image.files) {
        // Nothing outside the sheet's folder.
        FUZZ_CHECK(scratch().canonical(file).starts_with(kFolder));
    }
}

void read_some(const vdrive::Disc& disc) {
    std::uint8_t sector[2352 + 64];
    std::uint8_t block[96];
    auto read_at = [&](std::int32_t lba) {
        if (lba < 0 || lba >= disc.image.sectors) return;
        vdrive::SectorType type{};
        (void)vdrive::read_sector(disc, lba, sector, type);
        (void)vdrive::read_raw_sector(disc, lba, sector);
        (void)vdrive::read_subchannel_block(disc, lba, block);
        // Between two sessions no track holds the sector: the next one is given.
        FUZZ_CHECK(lba <= disc.track_at(lba).last);
    };
    for (const vdrive::Extent& extent : disc.image.extents) {
        read_at(extent.first);
        read_at(extent.first + extent.count - 1);
    }
    for (const vdrive::Track& track : disc.image.tracks) {
        read_at(track.first);
        read_at(track.last);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 64 * 1024) return 0;
    static const char* const kNames[] = {"disc.cue", "disc.ccd", "disc.toc", "image.raw",
                                         "image.iso"};
    int which = data[0] % 5;
    std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (which == 4) body = std::string(16 * 2048, '\0') + body;  // the descriptor at sector 16
    std::string path = std::string(kFolder) + kNames[which];
    platform::MemoryFiles& files = scratch();
    files.put(path, body);

    vdrive::Image image;
    std::string why;
    if (vdrive::recognise_image(files, path, image, why)) {
        check_layout(image);
        vdrive::Disc disc;
        if (vdrive::open_disc(files, path, disc, why)) read_some(disc);
    } else {
        FUZZ_CHECK(!why.empty());
    }
    files.remove(path);
    return 0;
}
