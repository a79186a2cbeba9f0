#include "tools/slicer/chunk_mover.h"

#include <algorithm>

#include "platform/file_copy.h"

namespace slicer {

namespace {

// What one copy inside the system may move: 1 MiB, some 40 chunks. Far fewer
// calls than one a chunk, and small enough that a failure partway costs
// little. A whole number of pages, so that a range that starts on a page
// boundary is copied page by page (pieces of whole chunks, which end inside
// pages, cost a third more).
constexpr std::size_t kSystemPiece = std::size_t{1} << 20;

}  // namespace

Chunk ChunkMover::next(std::int32_t left) {
    std::size_t chunk = static_cast<std::size_t>(std::min(left, kChunkSize));
    while (system_copies_ && ahead_ < chunk) {
        std::size_t piece = std::min(static_cast<std::size_t>(left) - ahead_, kSystemPiece);
        std::size_t copied = platform::copy_in_system(in_, out_, piece);
        if (copied == 0) {
            system_copies_ = false;
        } else {
            ahead_ += copied;
        }
    }
    if (ahead_ >= chunk) {
        ahead_ -= chunk;
        return {chunk, nullptr};
    }

    // The rest of this chunk through the buffer, after what the system moved
    // of it; if the input has nothing more, that part alone is what a read
    // of the whole chunk would have given.
    alignas(4096) static char buffer[kChunkSize];
    std::size_t moved = ahead_;
    ahead_ = 0;
    std::size_t got = std::fread(buffer, 1, chunk - moved, in_);
    if (got == 0) return moved > 0 ? Chunk{moved, nullptr} : Chunk{0, "fread"};
    if (std::fwrite(buffer, 1, got, out_) != got) return {0, "fwrite"};
    return {moved + got, nullptr};
}

}  // namespace slicer
