// Each image format's probe and opener over any sheet or image: the input is
// written as a cue sheet, CloneCD sheet, cdrdao table of contents, raw image or
// ISO image (its first byte says which) into a scratch folder that holds small
// data files beside it. Whatever opens must have a consistent layout (tracks
// in order and contiguous from LBA 0, extents in order covering 0..sectors,
// each naming a file of the image) and every sector it serves must read
// without a read outside its files.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_check.h"
#include "tests/vdrive/test_images.h"
#include "vdrive/disc.h"
#include "vdrive/image.h"

namespace {

namespace fs = std::filesystem;

void put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The scratch folder, made once: the files sheets may name.
const fs::path& scratch() {
    static const fs::path dir = [] {
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path d = base / ("cdkit-fuzz-formats-" + std::to_string(getpid()));
        fs::create_directories(d / "sub");
        put(d / "disc.bin", vdrive_test::make_raw_image(20));
        put(d / "disc.img", vdrive_test::make_raw_image(20));
        put(d / "disc.sub", vdrive_test::make_sub_file(20));
        put(d / "audio.bin", std::string(30 * 2352, '\x11'));
        put(d / "cooked.iso", std::string(20 * 2048, '\x22'));
        put(d / "empty.bin", "");
        put(d / "odd.bin", std::string(2351, '\x33'));
        // Sectors of cdrdao's other modes: Mode 2 after its header, Form 2
        // user data, user data with packed R-W after each sector; a Mode 2
        // file whose subheaders name both forms.
        put(d / "mode2.bin", std::string(10 * 2336, '\x44'));
        put(d / "form2.bin", std::string(10 * 2324, '\x55'));
        put(d / "rw.bin", std::string(10 * (2048 + 96), '\x66'));
        put(d / "music.wav", std::string("RIFF\x58\x5C\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0"
                                         "\x44\xAC\0\0\x10\xB1\x02\0\x04\0\x10\0data\x20\x5C\0\0",
                                         44) +
                                 std::string(10 * 2352, '\x11'));
        put(d / "mix.bin", std::string("\0\0\x08\0\0\0\x08\0", 8) + std::string(2328, '\x77') +
                               std::string("\0\0\x20\0\0\0\x20\0", 8) + std::string(2328, '\x77'));
        put(d / "sub" / "x.bin", vdrive_test::make_raw_image(3));
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(dir, ec);
        });
        return d;
    }();
    return dir;
}

void check_layout(const vdrive::Image& image) {
    FUZZ_CHECK(!image.tracks.empty());
    FUZZ_CHECK(image.tracks.size() <= vdrive::kMostTracks);
    std::int32_t expected = 0;
    for (const vdrive::Track& track : image.tracks) {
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
        if (extent.storage != vdrive::Storage::generated) {
            FUZZ_CHECK(extent.file < image.files.size());
            FUZZ_CHECK(extent.offset >= 0 && extent.stride > 0);
        }
        covered += extent.count;
    }
    FUZZ_CHECK(covered == image.sectors);
    for (const std::string& file : image.files) {
        // Nothing outside the sheet's folder.
        std::error_code ec;
        fs::path real = fs::weakly_canonical(file, ec);
        fs::path folder = fs::canonical(scratch(), ec);
        std::string r = real.string(), f = folder.string() + "/";
        FUZZ_CHECK(r.compare(0, f.size(), f) == 0);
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
        FUZZ_CHECK(disc.track_at(lba).start <= lba && lba <= disc.track_at(lba).last);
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
    fs::path path = scratch() / kNames[which];
    put(path, body);

    vdrive::Image image;
    std::string why;
    if (vdrive::recognise_image(path.string(), image, why)) {
        check_layout(image);
        vdrive::Disc disc;
        if (vdrive::open_disc(path.string(), disc, why)) read_some(disc);
    } else {
        FUZZ_CHECK(!why.empty());
    }
    fs::remove(path);
    return 0;
}
