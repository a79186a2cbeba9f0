// The Nero, Alcohol and DiscJuggler readers over any layout: the input's
// first byte says which (0 .nrg, 1 .mds, 2 .cdi), the next three how many
// bytes of stored sectors stand before the layout (most significant first),
// the rest is the part each keeps its layout in: the chunks and footer of a
// .nrg and the descriptor of a .cdi, put after those bytes; the .mds whole,
// beside a .mdf of them. Whatever opens must have a consistent layout (tracks in
// order, each session after the lead-out and lead-in before it, extents in
// order covering every sector, each naming a file of the image) and every
// sector and subchannel block it serves must read without a read outside
// its files. A campaign on one reader alone sets CDKIT_FUZZ_FORMAT to nrg,
// mds or cdi, which then overrides the first byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/disc_checks.h"
#include "fuzz/fuzz_check.h"
#include "platform/memory_files.h"
#include "vdrive/disc.h"
#include "vdrive/image.h"

namespace {

constexpr char kFolder[] = "/scratch/";

// Up to 500 raw sectors' bytes of any layout's sectors.
const std::string& stored_sectors() {
    static const std::string sectors = [] {
        std::string bytes(500 * 2352, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 7 + i / 2352) & 0xFF);
        return bytes;
    }();
    return sectors;
}

// The reader every input goes to, or -1 for the one its first byte names.
int pinned_format() {
    static const int which = [] {
        const char* name = std::getenv("CDKIT_FUZZ_FORMAT");
        std::string_view pinned = name ? name : "";
        return pinned == "nrg" ? 0 : pinned == "mds" ? 1 : pinned == "cdi" ? 2 : -1;
    }();
    return which;
}

platform::MemoryFiles& scratch() {
    static platform::MemoryFiles files;
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || size > 64 * 1024) return 0;
    static const char* const kNames[] = {"disc.nrg", "disc.mds", "disc.cdi"};
    int which = pinned_format() >= 0 ? pinned_format() : data[0] % 3;
    std::size_t stored = std::min<std::size_t>(
        static_cast<std::size_t>(data[1]) << 16 | static_cast<std::size_t>(data[2]) << 8 | data[3],
        stored_sectors().size());
    std::string sectors = stored_sectors().substr(0, stored);
    std::string body(reinterpret_cast<const char*>(data) + 4, size - 4);
    std::string path = std::string(kFolder) + kNames[which];
    platform::MemoryFiles& files = scratch();
    if (which == 1) {
        files.put(std::string(kFolder) + "disc.mdf", sectors);
        files.put(path, body);
    } else {
        files.put(path, sectors + body);
    }

    fuzz_checks::open_and_check(files, path, kFolder);
    files.remove(path);
    return 0;
}
