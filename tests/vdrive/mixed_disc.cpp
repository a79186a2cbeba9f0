#include "tests/vdrive/mixed_disc.h"

#include "ecc/mode1.h"
#include "tests/vdrive/test_images.h"

namespace vdrive_test {

namespace {

constexpr std::size_t kRaw = 2352;
constexpr std::size_t kSub = 96;

std::string range(std::int32_t first, std::int32_t end) {
    std::string bytes;
    for (std::int32_t lba = first; lba < end; ++lba) bytes += mixed_sector(lba);
    return bytes;
}

// The subchannel of each sector, each channel's 12 bytes in turn.
std::string deinterleaved(const std::string& blocks) {
    std::string out(blocks.size(), '\0');
    for (std::size_t b = 0; b < blocks.size() / kSub; ++b)
        for (int k = 0; k < 8; ++k)
            out.replace(b * kSub + static_cast<std::size_t>(k) * 12, 12,
                        channel_of(blocks.substr(b * kSub, kSub), k));
    return out;
}

const char kCueTail[] =
    "  TRACK 02 AUDIO\n"
    "    FLAGS PRE\n";

}  // namespace

std::string mixed_sector(std::int32_t lba) {
    if (lba < Mixed::kTrack2Start) {
        // A good Mode 1 sector, as a pressed disc holds it: its EDC and ECC
        // agree with its data, so a dump of the user data alone, built up
        // again, gives the same bytes.
        std::string sector = raw_sector(lba);
        ecc::regenerate_mode1(reinterpret_cast<std::uint8_t*>(sector.data()));
        return sector;
    }
    std::string sector(kRaw, '\0');
    if (lba >= Mixed::kTrack2First) {
        for (std::size_t i = 0; i < kRaw; ++i)
            sector[i] = static_cast<char>((static_cast<std::size_t>(lba) * 7 + i * 3) & 0xFF);
    }
    return sector;
}

std::string mixed_sectors() {
    return range(0, Mixed::kSectors);
}

harness::Files mixed_cue() {
    return {{"disc.bin", mixed_sectors()},
            {"disc.cue", std::string("CATALOG 0123456789012\n"
                                     "FILE \"disc.bin\" BINARY\n"
                                     "  TRACK 01 MODE1/2352\n"
                                     "    INDEX 01 00:00:00\n") +
                             kCueTail +
                             "    INDEX 00 00:00:40\n"
                             "    INDEX 01 00:02:40\n"
                             "    INDEX 02 00:02:55\n"
                             "  TRACK 03 AUDIO\n"
                             "    ISRC USABC0012345\n"
                             "    INDEX 01 00:02:70\n"}};
}

harness::Files mixed_cue_in_three_files() {
    return {{"data.bin", range(0, Mixed::kTrack2Start)},
            {"Track 2.bin", range(Mixed::kTrack2Start, Mixed::kTrack3First)},
            {"TRACK3.BIN", range(Mixed::kTrack3First, Mixed::kSectors)},
            {"disc.cue", std::string("REM three files, one a track\r\n"
                                     "CATALOG 0123456789012\r\n"
                                     "FILE \"data.bin\" BINARY\r\n"
                                     "  TRACK 01 MODE1/2352\r\n"
                                     "    INDEX 01 00:00:00\r\n"
                                     "FILE \"Track 2.bin\" BINARY\r\n"
                                     "  TRACK 02 AUDIO\r\n"
                                     "    FLAGS PRE\r\n"
                                     "    INDEX 00 00:00:00\r\n"
                                     "    INDEX 01 00:02:00\r\n"
                                     "    INDEX 02 00:02:15\r\n"
                                     "FILE \"track3.bin\" BINARY\r\n"
                                     "  TRACK 03 AUDIO\r\n"
                                     "    ISRC USABC0012345\r\n"
                                     "    INDEX 01 00:00:00\r\n")}};
}

harness::Files mixed_cue_with_pregap_command() {
    // Track 2's silence is not in the file: PREGAP asks the drive for it.
    return {
        {"disc.bin", range(0, Mixed::kTrack2Start) + range(Mixed::kTrack2First, Mixed::kSectors)},
        {"disc.cue", std::string("CATALOG 0123456789012\n"
                                 "FILE \"disc.bin\" BINARY\n"
                                 "  TRACK 01 MODE1/2352\n"
                                 "    INDEX 01 00:00:00\n") +
                         kCueTail +
                         "    PREGAP 00:02:00\n"
                         "    INDEX 01 00:00:40\n"
                         "    INDEX 02 00:00:55\n"
                         "  TRACK 03 AUDIO\n"
                         "    ISRC USABC0012345\n"
                         "    INDEX 01 00:00:70\n"}};
}

harness::Files mixed_clonecd(const std::string& blocks) {
    // The full TOC as a drive reads it from the lead-in: A0, A1, A2, tracks.
    std::string ccd =
        "[CloneCD]\nVersion=3\n"
        "[Disc]\nTocEntries=6\nSessions=1\nDataTracksScrambled=0\nCDTextLength=0\n"
        "CATALOG=0123456789012\n"
        "[Session 1]\nPreGapMode=1\nPreGapSubC=0\n";
    struct Entry {
        const char* point;
        int control, pmin, psec, pframe, plba;
    } entries[] = {
        {"0xa0", 4, 1, 0, 0, 4350}, {"0xa1", 0, 3, 0, 0, 13350}, {"0xa2", 0, 0, 5, 55, 280},
        {"0x01", 4, 0, 2, 0, 0},    {"0x02", 1, 0, 4, 40, 190},  {"0x03", 0, 0, 4, 70, 220},
    };
    int n = 0;
    for (const Entry& e : entries) {
        ccd += "[Entry " + std::to_string(n++) + "]\nSession=1\nPoint=" + e.point +
               "\nADR=0x01\nControl=0x0" + std::to_string(e.control) +
               "\nTrackNo=0\nAMin=0\nASec=0\nAFrame=0\nALBA=-150\nZero=0\nPMin=" +
               std::to_string(e.pmin) + "\nPSec=" + std::to_string(e.psec) +
               "\nPFrame=" + std::to_string(e.pframe) + "\nPLBA=" + std::to_string(e.plba) + "\n";
    }
    ccd +=
        "[TRACK 1]\nMODE=1\nINDEX 1=0\n"
        "[TRACK 2]\nMODE=0\nINDEX 0=40\nINDEX 1=190\nINDEX 2=205\n"
        "[TRACK 3]\nMODE=0\nISRC=USABC0012345\nINDEX 1=220\n";
    return {{"disc.img", mixed_sectors()}, {"disc.sub", deinterleaved(blocks)}, {"disc.ccd", ccd}};
}

harness::Files mixed_cdrdao(const std::string& blocks) {
    // What `cdrdao read-cd --read-subchan rw_raw` writes: each sector followed
    // by its subchannel, audio samples most significant byte first.
    std::string data;
    for (std::int32_t lba = 0; lba < Mixed::kSectors; ++lba) {
        std::string sector = mixed_sector(lba);
        if (lba >= Mixed::kTrack2Start)
            for (std::size_t i = 0; i + 1 < sector.size(); i += 2)
                std::swap(sector[i], sector[i + 1]);
        data += sector + blocks.substr(static_cast<std::size_t>(lba) * kSub, kSub);
    }
    std::string toc =
        "CD_ROM\n\n"
        "CATALOG \"0123456789012\"\n\n"
        "// Track 1\n"
        "TRACK MODE1_RAW RW_RAW\n"
        "NO COPY\n"
        "DATAFILE \"disc.bin\" 00:00:40 // length in bytes: 97920\n\n"
        "// Track 2\n"
        "TRACK AUDIO RW_RAW\n"
        "NO COPY\n"
        "PRE_EMPHASIS\n"
        "TWO_CHANNEL_AUDIO\n"
        "FILE \"disc.bin\" #97920 0 00:02:30\n"
        "START 00:02:00\n"
        "INDEX 00:00:15\n\n"
        "// Track 3\n"
        "TRACK AUDIO RW_RAW\n"
        "NO COPY\n"
        "NO PRE_EMPHASIS\n"
        "TWO_CHANNEL_AUDIO\n"
        "ISRC \"USABC0012345\"\n"
        "FILE \"disc.bin\" #538560 0 00:00:60\n";
    return {{"disc.bin", data}, {"disc.toc", toc}};
}

}  // namespace vdrive_test
