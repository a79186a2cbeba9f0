// Moves a byte range from one stream to another in chunks of at most 26214
// bytes, as a loop of reads and writes through one buffer of that size does,
// chunk for chunk: the same counts, so the same progress lines and the same
// failures. Underneath, as far as the system copies between the two files
// itself (platform::copy_in_system), the bytes move in pieces of many chunks
// without passing through the buffer; from the first piece it does not
// copy, the rest goes through the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace slicer {

inline constexpr std::int32_t kChunkSize = 26214;

struct Chunk {
    std::size_t got = 0;
    // "fread" when the input gave nothing, "fwrite" when the output did not
    // take every byte; nullptr when the chunk moved.
    const char* failure = nullptr;
};

class ChunkMover {
  public:
    // Both streams unbuffered, positioned where the range starts and ends.
    ChunkMover(std::FILE* in, std::FILE* out) : in_(in), out_(out) {}

    // Moves the next chunk when `left` bytes of the range (more than 0) are
    // still to move: kChunkSize bytes, or `left` when that is less. Fewer
    // only where the input ends; none is a failed read.
    Chunk next(std::int32_t left);

  private:
    std::FILE* in_;
    std::FILE* out_;
    bool system_copies_ = true;
    // Bytes the system copied beyond the chunks handed out so far.
    std::size_t ahead_ = 0;
};

}  // namespace slicer
