// subpack: prints the subchannel file "sector.sub" block by block, each
// 96-byte block as its eight subchannels P to W, one line of twelve bytes each.
// A trailing partial block is ignored.
#include <cstdint>
#include <cstdio>

#include "cd/subchannel.h"
#include "common/block_writer.h"
#include "common/console.h"
#include "tools/subpack/pack_lines.h"

namespace {

constexpr int kDone = 0;
constexpr int kFailure = -1;

constexpr char kInputName[] = "sector.sub";
// Whole blocks, so that only the read that meets the end of the file can
// hold a partial one.
constexpr std::size_t kBlocksPerRead = 1024;
constexpr std::size_t kOutputSize = 1 << 20;

int fail(const char* what) {
    cdkit::err_line(stderr, cdkit::Bell::yes, ": %s file %s", what, kInputName);
    return kFailure;
}

}  // namespace

int main() {
    std::FILE* in = std::fopen(kInputName, "rb");
    if (!in) return fail("open");

    static std::uint8_t blocks[kBlocksPerRead * cd::kSubchannelBlockSize];
    cdkit::BlockWriter out(stdout, kOutputSize);
    // Wider than the usual 32 bits, so that a counter past them keeps counting.
    std::int64_t block_counter = 0;
    std::size_t got = 0;
    while (!out.failed() && (got = std::fread(blocks, 1, sizeof blocks, in)) > 0) {
        for (std::size_t i = 0; i + cd::kSubchannelBlockSize <= got;
             i += cd::kSubchannelBlockSize) {
            subpack::print_pack(block_counter, cd::deinterleave(blocks + i), out);
            ++block_counter;
        }
    }
    bool read_failed = std::ferror(in) != 0;
    if (!out.finish()) {
        cdkit::err_line(stderr, cdkit::Bell::yes, ": output write error");
        return kFailure;
    }
    if (read_failed) return fail("read");
    return kDone;
}
