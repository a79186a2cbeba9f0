#include "tests/eccsweep/discs.h"

#include <cstring>

#include "ecc/mode1.h"
#include "ecc/mode2.h"
#include "tests/vdrive/mixed_disc.h"

namespace eccsweep_test {
namespace {

constexpr std::int32_t kMode1Sectors = 40;  // the mixed disc's data track

std::uint8_t bcd(int value) {
    return static_cast<std::uint8_t>(value / 10 * 16 + value % 10);
}

void put_header(std::uint8_t* s, std::int32_t lba, std::uint8_t mode) {
    static const std::uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::memcpy(s, kSync, sizeof kSync);
    int address = lba + 150;
    s[12] = bcd(address / 4500);
    s[13] = bcd(address / 75 % 60);
    s[14] = bcd(address % 75);
    s[15] = mode;
}

std::string as_string(const std::uint8_t* s) {
    return std::string(reinterpret_cast<const char*>(s), 2352);
}

// Replaces the Mode 1 track's sectors, at the start of `name`.
MixedImage with_valid_track(harness::Files files, std::string open, std::string name,
                            std::size_t stride = 2352) {
    std::string& data = files.at(name);
    for (std::int32_t lba = 0; lba < kMode1Sectors; ++lba)
        data.replace(at(lba, stride), 2352, mode1_sector(lba));
    return {files, open, name, stride};
}

// The subchannel the formats that store it carry: any bytes will do.
std::string blocks() {
    std::string b(static_cast<std::size_t>(vdrive_test::Mixed::kSectors) * 96, '\0');
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>((i * 5 + i / 96) & 0x7F);
    return b;
}

}  // namespace

std::size_t at(std::int32_t lba, std::size_t stride) {
    return static_cast<std::size_t>(lba) * stride;
}

std::string mode1_sector(std::int32_t lba) {
    std::uint8_t s[2352] = {};
    put_header(s, lba, 1);
    for (std::size_t i = 16; i < 2064; ++i)
        s[i] = static_cast<std::uint8_t>((i * 11 + static_cast<std::size_t>(lba) * 29) ^ (i >> 5));
    ecc::regenerate_mode1(s);
    return as_string(s);
}

MixedImage mixed_cue() {
    return with_valid_track(vdrive_test::mixed_cue(), "disc.cue", "disc.bin");
}

MixedImage mixed_cue_in_three_files() {
    return with_valid_track(vdrive_test::mixed_cue_in_three_files(), "disc.cue", "data.bin");
}

MixedImage mixed_cue_with_pregap_command() {
    return with_valid_track(vdrive_test::mixed_cue_with_pregap_command(), "disc.cue", "disc.bin");
}

MixedImage mixed_clonecd() {
    return with_valid_track(vdrive_test::mixed_clonecd(blocks()), "disc.ccd", "disc.img");
}

MixedImage mixed_cdrdao() {
    return with_valid_track(vdrive_test::mixed_cdrdao(blocks()), "disc.toc", "disc.bin", 2448);
}

std::string xa_sector(std::int32_t lba) {
    std::uint8_t s[2352] = {};
    if (lba < XaDisc::kMode2Start) return mode1_sector(lba);
    if (lba >= XaDisc::kAudioStart) {
        for (std::size_t i = 0; i < 2352; ++i)
            s[i] = static_cast<std::uint8_t>(i * 3 + static_cast<std::size_t>(lba) * 17);
        return as_string(s);
    }
    put_header(s, lba, 2);
    bool form2 = lba >= XaDisc::kForm2Start;
    const std::uint8_t subheader[4] = {0x01, 0x01, static_cast<std::uint8_t>(form2 ? 0x64 : 0x08),
                                       0x00};
    std::memcpy(s + 16, subheader, 4);
    std::memcpy(s + 20, subheader, 4);
    std::size_t end = form2 ? 2348 : 2072;
    for (std::size_t i = 24; i < end; ++i)
        s[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(lba) * 3 + (i >> 8));
    if (!form2) {
        ecc::regenerate_form1(s);
    } else if (lba < XaDisc::kNoEdcStart) {
        ecc::regenerate_form2(s);
    }
    return as_string(s);
}

harness::Files xa_disc(bool cooked) {
    std::string data;
    for (std::int32_t lba = 0; lba < XaDisc::kSectors; ++lba) {
        std::string sector = xa_sector(lba);
        bool mode2 = lba >= XaDisc::kMode2Start && lba < XaDisc::kAudioStart;
        data += cooked && mode2 ? sector.substr(16) : sector;
    }
    std::string sheet =
        "FILE \"xa.bin\" BINARY\n"
        "  TRACK 01 MODE1/2352\n"
        "    INDEX 01 00:00:00\n"
        "  TRACK 02 " +
        std::string(cooked ? "MODE2/2336" : "MODE2/2352") +
        "\n"
        "    INDEX 01 00:00:10\n"
        "  TRACK 03 AUDIO\n"
        "    INDEX 01 00:00:30\n";
    return {{"xa.bin", data}, {"xa.cue", sheet}};
}

}  // namespace eccsweep_test
