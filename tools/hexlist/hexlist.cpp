// hexlist: prints the bytes of a file in hexadecimal, twelve to a line, each
// line headed by the offset of its first byte. Standard output carries the
// listing and nothing else; every complaint goes to standard error.
#include <cstdint>
#include <cstdio>

#include "common/block_writer.h"
#include "common/console.h"
#include "tools/hexlist/hex_lines.h"

namespace {

constexpr int kListed = 0;
constexpr int kFailure = -1;

// Whole lines, so that every full read formats line by line from its start.
constexpr std::size_t kReadSize = hexlist::kBytesPerLine * 16384;
constexpr std::size_t kOutputSize = 1 << 20;

int fail(const char* message) {
    cdkit::err_line(stderr, cdkit::Bell::yes, "%s", message);
    return kFailure;
}

int list_file(std::FILE* in) {
    static std::uint8_t bytes[kReadSize];
    cdkit::BlockWriter out(stdout, kOutputSize);
    hexlist::Listing listing;
    std::size_t got = 0;
    while (!out.failed() && (got = std::fread(bytes, 1, kReadSize, in)) > 0) {
        hexlist::list_bytes(listing, bytes, got, out);
    }
    bool read_failed = std::ferror(in) != 0;
    // What was read before a read error is listed before the error is told.
    if (!out.finish()) return fail(": output write error");
    if (read_failed) return fail(": file read error");
    return kListed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return fail(": no file name");
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        cdkit::err_line(stderr, cdkit::Bell::yes, " open %s file", argv[1]);
        return kFailure;
    }
    return list_file(in);
}
