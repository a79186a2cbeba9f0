// cdserve's ring over any shared region in memory (the input is the region:
// mailbox, ring and data area as the kernel would lay them out, or not):
// serve_ring either refuses the ring or answers every entry and moves the
// tail to the head, and never reads or writes outside the region; every data
// piece a command is given lies inside it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/linux/target/ring.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256 * 1024) return 0;
    // Exactly the input's size, on the heap: a step outside is seen.
    std::vector<std::uint8_t> map(data, data + size);
    std::uint8_t* first = map.data();
    std::uint8_t* end = map.data() + map.size();
    std::size_t commands = 0;
    auto handler = [&](std::span<const std::uint8_t> cdb,
                       std::span<const std::span<std::uint8_t>> buffer) {
        ++commands;
        FUZZ_CHECK(cdb.size() >= 1 && cdb.size() <= scsi::kLongestCdb);
        scsi::Outcome reply = scsi::good();
        for (const auto& piece : buffer) {
            FUZZ_CHECK(piece.empty() ||
                       (piece.data() >= first && piece.data() + piece.size() <= end));
            // Its two ends written (a whole-piece fill of thousands of
            // overlapping pieces made the target crawl): a step outside is seen.
            if (!piece.empty()) piece.front() = piece.back() = 0xC3;
            reply.transferred += static_cast<std::uint32_t>(piece.size());
        }
        if (cdb[0] & 1) scsi::set_check_condition(reply, scsi::kInvalidOperationCode);
        return reply;
    };
    std::uint32_t head = 0;
    if (size >= 16) std::memcpy(&head, data + 12, 4);
    std::size_t answered = 0;
    bool served = platform::linux_host::serve_ring(map, handler, answered);
    FUZZ_CHECK(answered == commands);
    if (served) {
        // The tail has caught up with the head the kernel had set.
        std::uint32_t tail = 0;
        std::memcpy(&tail, map.data() + 64, 4);
        FUZZ_CHECK(tail == head);
    }
    return 0;
}
