// Writes the discs the cdserve checks serve, and what each should read back
// as, into a folder: the mixed-mode disc as a cue sheet with its .bin, its
// first 150 sectors and their subchannel as the drive serves them, the data
// track's user data, and each audio track's samples from index 1.
//   cdkit_test_discs DIR
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/harness/process.h"
#include "tests/vdrive/mixed_disc.h"
#include "vdrive/disc.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: cdkit_test_discs DIR\n", stderr);
        return 2;
    }
    using vdrive_test::Mixed;
    std::string dir = argv[1];
    std::filesystem::create_directories(dir);
    for (const auto& [name, bytes] : vdrive_test::mixed_cue())
        harness::write_file(dir + "/" + name, bytes);

    auto disc = std::make_shared<vdrive::Disc>();
    std::string why;
    if (!vdrive::open_disc(platform::os_files(), dir + "/disc.cue", *disc, why)) {
        std::fprintf(stderr, "disc.cue %s\n", why.c_str());
        return 1;
    }
    std::string sectors = vdrive_test::mixed_sectors();
    std::string blocks;
    for (std::int32_t lba = 0; lba < 150; ++lba) {
        std::uint8_t block[96];
        vdrive::read_subchannel_block(*disc, lba, block);
        blocks.append(reinterpret_cast<char*>(block), sizeof block);
    }
    std::string user_data;
    for (std::int32_t lba = 0; lba < Mixed::kTrack2Start; ++lba)
        user_data += sectors.substr(static_cast<std::size_t>(lba) * 2352 + 16, 2048);
    harness::write_file(dir + "/first150.dat", sectors.substr(0, 150 * 2352));
    harness::write_file(dir + "/first150.sub", blocks);
    harness::write_file(dir + "/track01.data", user_data);
    harness::write_file(dir + "/track02.audio",
                        sectors.substr(Mixed::kTrack2First * 2352,
                                       (Mixed::kTrack3First - Mixed::kTrack2First) * 2352));
    harness::write_file(
        dir + "/track03.audio",
        sectors.substr(Mixed::kTrack3First * 2352, (Mixed::kSectors - Mixed::kTrack3First) * 2352));
    return 0;
}
