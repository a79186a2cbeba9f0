// Reads every sector and subchannel block of a disc image through the image
// drive's disc layer, in order, as a program dumping the disc would, and says
// how long it took: the CHD decoder's sequential throughput, or a raw
// image's as a baseline.
//
//   bench_chd_read IMAGE          read it, print "sectors seconds MB/s digest"
//   bench_chd_read --make DIR N   write DIR/disc.cue and DIR/disc.bin: N
//                                 sectors, half Mode 1 data, half audio
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "ecc/mode1.h"
#include "platform/file_system.h"
#include "vdrive/disc.h"

namespace {

constexpr std::size_t kRaw = 2352;

std::uint8_t bcd(int value) {
    return static_cast<std::uint8_t>(value / 10 * 16 + value % 10);
}

// Data that compresses as file systems do (text-like runs), with its EDC
// and ECC, so that the codecs leave the parity out and the reader makes it.
void data_sector(std::int32_t lba, std::uint8_t* s) {
    std::memset(s, 0, kRaw);
    std::memset(s + 1, 0xFF, 10);
    int address = lba + 150;
    s[12] = bcd(address / 4500);
    s[13] = bcd(address / 75 % 60);
    s[14] = bcd(address % 75);
    s[15] = 1;
    // Text that shifts from sector to sector, so no two hunks are the same.
    for (std::size_t i = 0; i < 2048; ++i)
        s[16 + i] =
            static_cast<std::uint8_t>("the quick brown fox "[(i * (lba % 7 + 1) + lba) % 20]);
    ecc::regenerate_mode1(s);
}

// Two tones whose loudness swells slowly, little-endian 16-bit stereo: FLAC
// has something to predict, and no two hunks are the same.
void audio_sector(std::int32_t lba, std::uint8_t* s) {
    for (int n = 0; n < 588; ++n) {
        double t = (static_cast<double>(lba) * 588 + n) / 44100.0;
        double swell = 1 + 0.5 * std::sin(2 * std::numbers::pi * 0.37 * t);
        auto left =
            static_cast<std::int16_t>(8000 * swell * std::sin(2 * std::numbers::pi * 440 * t));
        auto right =
            static_cast<std::int16_t>(6000 * swell * std::sin(2 * std::numbers::pi * 660 * t));
        std::memcpy(s + n * 4, &left, 2);
        std::memcpy(s + n * 4 + 2, &right, 2);
    }
}

int make(const std::string& dir, std::int32_t sectors) {
    std::int32_t data = sectors / 2;
    std::ofstream bin(dir + "/disc.bin", std::ios::binary);
    std::vector<std::uint8_t> s(kRaw);
    for (std::int32_t lba = 0; lba < sectors; ++lba) {
        if (lba < data) {
            data_sector(lba, s.data());
        } else {
            audio_sector(lba, s.data());
        }
        bin.write(reinterpret_cast<const char*>(s.data()), kRaw);
    }
    int second = data;
    char index[16];
    std::snprintf(index, sizeof index, "%02d:%02d:%02d", second / 4500, second / 75 % 60,
                  second % 75);
    std::ofstream(dir + "/disc.cue") << "FILE \"disc.bin\" BINARY\n"
                                        "  TRACK 01 MODE1/2352\n"
                                        "    INDEX 01 00:00:00\n"
                                        "  TRACK 02 AUDIO\n"
                                        "    INDEX 01 "
                                     << index << "\n";
    return bin ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--make") return make(argv[2], std::atoi(argv[3]));
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IMAGE | --make DIR SECTORS\n", argv[0]);
        return 2;
    }
    vdrive::Disc disc;
    std::string why;
    if (!vdrive::open_disc(platform::os_files(), argv[1], disc, why)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], why.c_str());
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    std::uint8_t sector[kRaw];
    std::uint8_t block[96];
    // FNV-1a over every sector's bytes: what was read, for the caller to
    // hold against the source, so that no figure stands for a wrong read.
    std::uint64_t digest = 14695981039346656037u;
    for (std::int32_t lba = 0; lba < disc.image.sectors; ++lba) {
        if (!vdrive::read_raw_sector(disc, lba, sector) ||
            !vdrive::read_subchannel_block(disc, lba, block)) {
            std::fprintf(stderr, "%s: sector %d does not read\n", argv[1], lba);
            return 1;
        }
        for (std::uint8_t b : sector) digest = (digest ^ b) * 1099511628211u;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d sectors %.3f s %.1f MB/s digest %016llx\n", disc.image.sectors, seconds,
                disc.image.sectors * 2448.0 / seconds / 1e6,
                static_cast<unsigned long long>(digest));
    return 0;
}
