// spintime: measures, for a series of target sectors, how long a drive takes
// to read a fixed sector and then the target sector, and prints one row of
// labels and one row of times in milliseconds.
#include "tools/spintime/spintime.h"

#include <cstdint>
#include <cstdio>

#include "common/console.h"
#include "common/numbers.h"
#include "platform/control_codes.h"

namespace spintime {
namespace {

constexpr int kDone = 0;
constexpr int kFailure = -1;

constexpr std::uint32_t kSectorsPerRead = 2;

struct Arguments {
    const char* device;
    std::int32_t from_sec;
    std::int32_t to_sec;
    std::uint32_t n_sec;
};

int print_usage(int status) {
    std::fputs("USAGE: spintime.exe \\\\.\\X: from_sec, to_sec, N_SEC\n", stderr);
    return status;
}

// The size the drive reports for one sector, or 0 when the request fails or
// gives a size whose two-sector read would not fit a 32-bit length.
std::uint32_t sector_size(platform::Platform& platform, platform::Handle device) {
    platform::DISK_GEOMETRY geometry{};
    std::uint32_t returned = 0;
    if (!platform.device_control(device, platform::IOCTL_CDROM_GET_DRIVE_GEOMETRY, nullptr, 0,
                                 &geometry, sizeof geometry, &returned)) {
        return 0;
    }
    if (geometry.BytesPerSector > UINT32_MAX / kSectorsPerRead) return 0;
    return geometry.BytesPerSector;
}

// Reads the two sectors from `sector` on; false when the seek or the read
// fails or comes back short.
bool read_two_sectors(platform::Platform& platform, platform::Handle device, std::int64_t sector,
                      std::uint32_t size, void* buffer) {
    std::uint32_t length = kSectorsPerRead * size;
    std::uint32_t got = 0;
    bool sought = platform.seek(device, sector * size);
    bool read = platform.read(device, buffer, length, &got);
    return sought && read && got == length;
}

void print_labels(const Arguments& args) {
    std::fputs("N SEC", stdout);
    for (std::uint32_t k = 0; k < args.n_sec; ++k) {
        // Sector numbers wrap as 32-bit numbers do.
        auto label = static_cast<std::int32_t>(static_cast<std::uint32_t>(args.from_sec) + k);
        std::printf("\t%d", label);
    }
    std::fputs("\ntime", stdout);
    std::fflush(stdout);
}

// Every time is printed as its measurement ends, also when a seek or read of
// it failed; the count of those comes back.
std::uint32_t time_reads(platform::Platform& platform, platform::Handle device,
                         const Arguments& args, std::uint32_t size, void* buffer) {
    std::uint32_t failed = 0;
    for (std::uint32_t k = 0; k < args.n_sec; ++k) {
        std::uint32_t t0 = platform.tick_count();
        bool fixed_read = read_two_sectors(platform, device, args.from_sec, size, buffer);
        bool target_read =
            read_two_sectors(platform, device, std::int64_t{args.to_sec} + k, size, buffer);
        std::uint32_t t1 = platform.tick_count();
        std::printf("\t%d", static_cast<std::int32_t>(t1 - t0));
        std::fflush(stdout);
        if (!fixed_read || !target_read) ++failed;
    }
    std::fputs("\n", stdout);
    std::fflush(stdout);  // the times come before any error line that follows
    return failed;
}

}  // namespace

int spintime_main(platform::Platform& platform, int argc, char** argv) {
    if (argc < 5) return print_usage(kDone);
    std::int32_t n_sec = cdkit::read_decimal_clamping(argv[4]);
    if (n_sec < 0) return print_usage(kFailure);
    Arguments args{argv[1], cdkit::read_decimal_clamping(argv[2]),
                   cdkit::read_decimal_clamping(argv[3]), static_cast<std::uint32_t>(n_sec)};

    // Unbuffered, so that every read reaches the drive instead of a cache.
    platform::Handle device = platform.open(
        args.device, platform::kGenericRead, platform::kShareRead | platform::kShareWrite,
        platform::kAttributeNormal | platform::kFlagNoBuffering);
    if (device == platform::kInvalidHandle) return kFailure;
    std::uint32_t size = sector_size(platform, device);
    if (size == 0) {
        platform.close(device);
        return kFailure;
    }
    std::size_t buffer_bytes = std::size_t{kSectorsPerRead} * size;
    void* buffer = platform.allocate_pages(buffer_bytes);
    if (buffer == nullptr) {
        cdkit::err_line(stderr, cdkit::Bell::no, ": low memory");
        platform.close(device);
        return kFailure;
    }

    print_labels(args);
    std::uint32_t failed = time_reads(platform, device, args, size, buffer);
    platform.free_pages(buffer, buffer_bytes);
    platform.close(device);
    if (failed > 0) {
        cdkit::err_line(stderr, cdkit::Bell::no, ": %u of %u measurements failed", failed,
                        args.n_sec);
        return kFailure;
    }
    return kDone;
}

}  // namespace spintime
