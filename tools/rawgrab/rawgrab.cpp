#include "tools/rawgrab/rawgrab.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "cd/address.h"
#include "common/console.h"
#include "common/files.h"
#include "tools/rawgrab/notices.h"
#include "tools/rawgrab/read_cd_msf.h"

namespace {

constexpr std::int32_t kFirstLba = 0;
constexpr std::int32_t kEndLba = 150;
constexpr char kDefaultDevice[] = "TEAC";
constexpr int kAnySectorType = 0;
// Sync, all headers, user data, EDC and ECC; no C2 errors.
constexpr std::uint8_t kWholeSector = 0xF8;
constexpr std::size_t kShownBytes = 16;
constexpr char kSectorFile[] = "sector.dat";
constexpr char kSubchannelFile[] = "sector.sub";

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// The transport may write a found device's address into the string, so it
// gets a copy of its own with room for any address.
std::vector<char> device_string(int argc, char** argv) {
    const char* text = argc > 1 ? argv[1] : kDefaultDevice;
    std::size_t length = std::strlen(text);
    std::vector<char> buffer(std::max(length + 1, transport::kAddressTextSize), '\0');
    std::memcpy(buffer.data(), text, length);
    return buffer;
}

// Each record goes to the file at once, so a failed write shows at the
// sector that caused it.
bool append(std::FILE* file, const std::uint8_t* bytes, std::size_t count) {
    return std::fwrite(bytes, 1, count, file) == count && std::fflush(file) == 0;
}

bool close_file(File& file) {
    return std::fclose(file.release()) == 0;
}

int write_failed(const char* name) {
    cdkit::err_line(stdout, cdkit::Bell::yes, ": write file %s", name);
    return -1;
}

}  // namespace

int rawgrab_main(platform::Platform& os, int argc, char** argv) {
    std::uint8_t transfer[kTransferSize] = {};

    // An image named as the device may be one of our own outputs.
    for (const char* output : {kSectorFile, kSubchannelFile}) {
        if (argc > 1 && cdkit::same_file(argv[1], output)) {
            cdkit::err_line(stdout, cdkit::Bell::yes, ": %s is the input file", output);
            return -1;
        }
    }
    File sectors(std::fopen(kSectorFile, "wb"));
    if (!sectors) {
        cdkit::err_line(stdout, cdkit::Bell::yes, ": open file %s", kSectorFile);
        return -1;
    }
    File subchannels(std::fopen(kSubchannelFile, "wb"));
    if (!subchannels) {
        cdkit::err_line(stdout, cdkit::Bell::yes, ": open file %s", kSubchannelFile);
        return -1;
    }

    std::vector<char> device = device_string(argc, argv);
    transport::Transport transport(os, print_notice);
    bool every_sector_read = true;
    for (std::int32_t lba = kFirstLba; lba < kEndLba; ++lba) {
        cd::Msf start = cd::lba_to_msf(lba);
        cd::Msf end = cd::lba_to_msf(lba + 1);
        std::printf("\rread %02d:%02d:%02d/%02d:%02d:%02d ", start.m, start.s, start.f, end.m,
                    end.s, end.f);
        int read =
            read_cd_msf(transport, transfer, device, kAnySectorType, start, end, kWholeSector);
        // The user has been told why; no later sector would get further.
        if (transport::ends_run(read)) {
            std::fflush(stdout);
            return -1;
        }
        std::printf("%s", read == 1 ? "ok [ " : "error\n\t\t\t\t\t");
        if (read != 1) {
            every_sector_read = false;
            continue;
        }
        cdkit::print_hex_bytes(stdout, transfer, kShownBytes);
        std::printf("]");
        if (!append(sectors.get(), transfer, kRawSectorSize)) return write_failed(kSectorFile);
        if (!append(subchannels.get(), transfer + kRawSectorSize, kSubchannelSize)) {
            return write_failed(kSubchannelFile);
        }
    }

    bool sectors_closed = close_file(sectors);
    bool subchannels_closed = close_file(subchannels);
    if (!sectors_closed) return write_failed(kSectorFile);
    if (!subchannels_closed) return write_failed(kSubchannelFile);
    return every_sector_read ? 0 : -1;
}
