// slicer: copies the bytes of one file from a start offset up to, but not
// including, an end offset into a new file, chunk by chunk, telling after
// every chunk how much of the range is still to be copied.
// Everything goes to standard error but the range summary.
#include <cstdint>
#include <cstdio>

#include "common/console.h"
#include "common/files.h"
#include "common/numbers.h"
#include "tools/slicer/chunk_mover.h"
#include "tools/slicer/progress_lines.h"

namespace {

constexpr int kDone = 0;
constexpr int kFailure = -1;

struct Range {
    std::int32_t start_offset;
    std::int32_t end_offset;
    std::int32_t total;  // what the summary shows; may wrap when end is below start
};

int print_usage() {
    std::fputs("USAGE:\n\tslicer.exe file_in file_out start_offset end_offset\n\n", stderr);
    std::fputs(
        "for example:\n\t slicer.ex \"Z:\\mp3\\Peple Are People.mp3\" C:\\my.mp3 1246 7923456\n",
        stderr);
    return kDone;
}

int report_open_failure(const char* path) {
    cdkit::err_line(stderr, cdkit::Bell::yes, " open %s file", path);
    return kFailure;
}

Range parse_range(const char* start_text, const char* end_text) {
    std::int32_t start = cdkit::read_decimal_clamping(start_text);
    std::int32_t end = cdkit::read_decimal_clamping(end_text);
    auto total = static_cast<std::int32_t>(static_cast<std::uint32_t>(end) -
                                           static_cast<std::uint32_t>(start));
    return {start, end, total};
}

// The leading newline ends the progress line that may stand on the console.
int report_copy_failure(slicer::ProgressLines& progress, const char* what) {
    progress.flush();
    std::fputs("\n", stderr);
    cdkit::err_line(stderr, cdkit::Bell::yes, ":%s error", what);
    return kFailure;
}

int copy_range(std::FILE* in, std::FILE* out, std::int32_t total) {
    slicer::ProgressLines progress;
    slicer::ChunkMover mover(in, out);
    std::int32_t remaining = total;
    while (remaining > 0) {
        slicer::Chunk moved = mover.next(remaining);
        if (moved.failure) return report_copy_failure(progress, moved.failure);
        remaining -= static_cast<std::int32_t>(moved.got);
        if (remaining > 0) progress.show(remaining, total);
    }
    // Some file systems report a lost write only when the file is closed.
    if (std::fclose(out) != 0) return report_copy_failure(progress, "fwrite");
    progress.flush();
    std::fputs("\r.OK\t\t\t \n", stderr);
    return kDone;
}

}  // namespace

int main(int argc, char** argv) {
    std::fputs("slicer v 0.0 by Tarnwick\n", stderr);
    if (argc < 5) return print_usage();
    const char* file_in = argv[1];
    const char* file_out = argv[2];

    std::FILE* in = cdkit::open_unbuffered(file_in, "rb");
    if (!in) return report_open_failure(file_in);
    if (cdkit::same_file(file_in, file_out)) {
        std::fclose(in);
        cdkit::err_line(stderr, cdkit::Bell::yes, ": %s is the input file", file_out);
        return kFailure;
    }
    std::FILE* out = cdkit::open_unbuffered(file_out, "wb");
    if (!out) return report_open_failure(file_out);

    Range range = parse_range(argv[3], argv[4]);
    std::printf("%s -> %s at %d to %d (%d total)\n", file_in, file_out, range.start_offset,
                range.end_offset, range.total);
    if (range.end_offset < range.start_offset) {
        cdkit::err_line(stderr, cdkit::Bell::yes, ": invalid range");
        return kFailure;
    }
    if (std::fseek(in, range.start_offset, SEEK_SET) != 0) {
        cdkit::err_line(stderr, cdkit::Bell::yes, ": fseek error");
        return kFailure;
    }
    return copy_range(in, out, range.total);
}
