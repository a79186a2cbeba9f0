// Writes the discs the cdserve checks serve, and what each should read back
// as, into a folder: the mixed-mode disc as a cue sheet with its .bin, its
// first 150 sectors and their subchannel as the drive serves them, the data
// track's user data, and each audio track's samples from index 1; and a
// CD-Extra (extra.cue): two audio tracks in session 1, with CD-Text, and in
// session 2 an ISO 9660 file system made for where that session starts,
// holding extra/HELLO.TXT; the same CD-Extra as CloneCD keeps it (extra.ccd
// and extra.img, the gap between the sessions left out); the mixed disc as
// Nero, Alcohol and DiscJuggler images (nrg/, mds/, cdi/), the CD-Extra
// too; and CHDs of the mixed disc, where chdman is.
//   cdkit_test_discs DIR
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/harness/process.h"
#include "tests/vdrive/burner_images.h"
#include "tests/vdrive/mixed_disc.h"
#include "vdrive/disc.h"
#include "vdrive/drive.h"

namespace {

// Session 1 holds 300 sectors of audio; session 2's data track then has its
// index 1 after the lead-out, the lead-in and a pregap of two seconds.
constexpr std::int32_t kExtraAudio = 300;
constexpr std::int32_t kExtraData =
    kExtraAudio + vdrive::between_sessions(1) + vdrive::kSessionPregap;

bool write_cd_extra(const std::string& dir) {
    std::string audio(static_cast<std::size_t>(kExtraAudio) * 2352, '\0');
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<char>(i * 7 % 251);
    harness::write_file(dir + "/extra-audio.bin", audio);
    std::filesystem::create_directories(dir + "/extra");
    harness::write_file(dir + "/extra/HELLO.TXT", "the second session\n");
    // The file system's addresses count from where its track starts on the disc.
    std::string make = "xorriso -as mkisofs -quiet -C 0," + std::to_string(kExtraData) + " -o '" +
                       dir + "/extra-data.iso' '" + dir + "/extra' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return false;
    harness::write_file(dir + "/extra.cue",
                        "REM SESSION 01\n"
                        "TITLE \"Extra Disc\"\n"
                        "PERFORMER \"The Testers\"\n"
                        "FILE \"extra-audio.bin\" BINARY\n"
                        "  TRACK 01 AUDIO\n"
                        "    TITLE \"First Song\"\n"
                        "    INDEX 01 00:00:00\n"
                        "  TRACK 02 AUDIO\n"
                        "    TITLE \"Second Song\"\n"
                        "    INDEX 01 00:02:00\n"
                        "REM SESSION 02\n"
                        "FILE \"extra-data.iso\" BINARY\n"
                        "  TRACK 03 MODE1/2048\n"
                        "    INDEX 01 00:00:00\n");
    return true;
}

// The CD-Extra of extra.cue as CloneCD keeps it: the full TOC the drive
// reads from its lead-in (READ TOC format 2), its CD-Text packs without their
// CRCs, and every sector of session 1, then of session 2 from the index 1 of
// its first track on.
bool write_extra_clonecd(const std::string& dir) {
    auto disc = std::make_shared<vdrive::Disc>();
    std::string why;
    if (!vdrive::open_disc(platform::os_files(), dir + "/extra.cue", *disc, why)) {
        std::fprintf(stderr, "extra.cue %s\n", why.c_str());
        return false;
    }
    vdrive::Drive drive(disc);
    std::vector<std::uint8_t> toc(4096);
    std::vector<std::uint8_t> read_toc = {0x43, 2, 2, 0, 0, 0, 0, 0x10, 0, 0};
    scsi::Outcome reply = drive.execute({read_toc, scsi::Direction::in, toc, {}});
    if (reply.status != 0 || reply.transferred < 4) return false;
    std::size_t entries = (reply.transferred - 4) / 11;
    static const char* const kKeys[] = {"Session", "Control", "TrackNo", "Point", "AMin",  "ASec",
                                        "AFrame",  "Zero",    "PMin",    "PSec",  "PFrame"};
    std::string sheet = "[CloneCD]\nVersion=3\n[Disc]\nTocEntries=" + std::to_string(entries) +
                        "\nSessions=2\nDataTracksScrambled=0\n";
    for (std::size_t n = 0; n < entries; ++n) {
        const std::uint8_t* d = toc.data() + 4 + n * 11;
        sheet += "[Entry " + std::to_string(n) + "]\nADR=" + std::to_string(d[1] >> 4) + "\n";
        for (std::size_t k = 0; k < std::size(kKeys); ++k)
            sheet +=
                std::string(kKeys[k]) + "=" + std::to_string(k == 1 ? d[1] & 0x0F : d[k]) + "\n";
    }
    const vdrive::Image& image = disc->image;
    sheet += "[CDText]\nEntries=" + std::to_string(image.cd_text.size() / 18) + "\n";
    for (std::size_t n = 0; n < image.cd_text.size() / 18; ++n) {
        sheet += "Entry " + std::to_string(n) + "=";
        for (std::size_t k = 0; k < 16; ++k) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x ", image.cd_text[n * 18 + k]);
            sheet += hex;
        }
        sheet.back() = '\n';
    }
    std::string img;
    std::uint8_t sector[2352];
    for (std::int32_t lba = 0; lba < image.sectors; ++lba) {
        if (lba >= image.lead_out_of(1) && lba < image.tracks.back().first) continue;
        if (!vdrive::read_raw_sector(*disc, lba, sector)) return false;
        img.append(reinterpret_cast<char*>(sector), sizeof sector);
    }
    harness::write_file(dir + "/extra.ccd", sheet);
    harness::write_file(dir + "/extra.img", img);
    return true;
}

// A disc as the burners' image writers take it: its layout and every
// sector from LBA 0 to the last lead-out (zeros between two sessions).
vdrive_test::BurnDisc burn_disc_of(const vdrive::Disc& disc) {
    const vdrive::Image& image = disc.image;
    vdrive_test::BurnDisc burn;
    for (const vdrive::Track& track : image.tracks)
        burn.tracks.push_back({track.mode, track.control, track.start, track.first, track.last,
                               track.indexes, track.isrc, track.session});
    burn.catalog = image.catalog;
    burn.cd_text.assign(image.cd_text.begin(), image.cd_text.end());
    std::uint8_t sector[2352];
    for (std::int32_t lba = 0; lba < image.sectors; ++lba) {
        if (!vdrive::read_raw_sector(disc, lba, sector)) std::fill(sector, sector + 2352, 0);
        burn.sectors.append(reinterpret_cast<char*>(sector), sizeof sector);
    }
    return burn;
}

// The mixed disc and the CD-Extra as the Windows burning programs keep
// them, each format in a folder of its own (disc.* and extra.*): Nero
// version 2, Alcohol, DiscJuggler 3.5, sectors as read.
bool write_burner_images(const std::string& dir) {
    auto extra = std::make_shared<vdrive::Disc>();
    std::string why;
    if (!vdrive::open_disc(platform::os_files(), dir + "/extra.cue", *extra, why)) {
        std::fprintf(stderr, "extra.cue %s\n", why.c_str());
        return false;
    }
    const std::pair<std::string, vdrive_test::BurnDisc> discs[] = {
        {"disc", vdrive_test::mixed_burn_disc("")}, {"extra", burn_disc_of(*extra)}};
    for (const auto& [stem, disc] : discs) {
        const std::pair<const char*, harness::Files> images[] = {
            {"nrg", vdrive_test::nrg_image(disc, {})},
            {"mds", vdrive_test::mds_image(disc, {})},
            {"cdi", vdrive_test::cdi_image(disc, {})},
        };
        for (const auto& [folder, files] : images) {
            std::filesystem::create_directories(dir + "/" + folder);
            // The writers name their files disc.*.
            for (const auto& [name, bytes] : files)
                harness::write_file(dir + "/" + folder + "/" + stem + name.substr(4), bytes);
        }
    }
    return true;
}

// The mixed disc as chdman makes a CHD of it (disc.chd), and as a child of
// that CHD (child.chd), where chdman is installed; none otherwise.
void write_chds(const std::string& dir) {
    if (std::system("command -v chdman >/dev/null 2>&1") != 0) return;
    std::string in = "cd '" + dir + "' && chdman createcd -f -i disc.cue ";
    if (std::system((in + "-o disc.chd >/dev/null 2>&1").c_str()) != 0 ||
        std::system((in + "-o child.chd -op disc.chd >/dev/null 2>&1").c_str()) != 0)
        std::fputs("chdman could not make the CHDs of the mixed disc\n", stderr);
}

}  // namespace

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
    if (!write_cd_extra(dir)) {
        std::fputs("xorriso could not make the CD-Extra's file system\n", stderr);
        return 1;
    }
    if (!write_extra_clonecd(dir)) return 1;
    if (!write_burner_images(dir)) return 1;
    write_chds(dir);
    return 0;
}
