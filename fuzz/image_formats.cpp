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

#include "fuzz/disc_checks.h"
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

    fuzz_checks::open_and_check(files, path, kFolder);
    files.remove(path);
    return 0;
}
