#include "platform/linux/target/ring.h"

#include <sys/uio.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "scsi/commands.h"

namespace platform::linux_host {

namespace {

// The shared region's layout (the kernel's target_core_user ABI, version 2;
// its own header is C that C++ does not take as it stands).
struct tcmu_mailbox {
    std::uint16_t version;
    std::uint16_t flags;
    std::uint32_t cmdr_off;
    std::uint32_t cmdr_size;
    std::uint32_t cmd_head;
    std::uint8_t pad[48];  // the tail stands on a cache line of its own
    std::uint32_t cmd_tail;
};
static_assert(offsetof(tcmu_mailbox, cmd_tail) == 64);

constexpr std::uint16_t TCMU_MAILBOX_FLAG_CAP_READ_LEN = 1 << 1;
constexpr std::uint32_t TCMU_OP_MASK = 0x7;
constexpr std::uint32_t TCMU_OP_PAD = 0;
constexpr std::uint32_t TCMU_OP_CMD = 1;
constexpr std::uint32_t TCMU_OP_TMR = 2;
constexpr std::uint8_t TCMU_UFLAG_UNKNOWN_OP = 0x1;
constexpr std::uint8_t TCMU_UFLAG_READ_LEN = 0x2;
constexpr std::uint32_t TCMU_OP_ALIGN_SIZE = 8;

#pragma pack(push, 1)
struct tcmu_cmd_entry_hdr {
    std::uint32_t len_op;
    std::uint16_t cmd_id;
    std::uint8_t kflags;
    std::uint8_t uflags;
};
struct tcmu_response {
    std::uint8_t scsi_status;
    std::uint8_t pad1;
    std::uint16_t pad2;
    std::uint32_t read_len;
    std::uint8_t sense_buffer[96];
};
#pragma pack(pop)
// The request is not packed: its 64-bit fields stand on their own alignment.
struct tcmu_request {
    std::uint32_t iov_cnt;
    std::uint32_t iov_bidi_cnt;
    std::uint32_t iov_dif_cnt;
    std::uint64_t cdb_off;
    std::uint64_t pad1;
    std::uint64_t pad2;
};
static_assert(sizeof(tcmu_cmd_entry_hdr) == 8);
static_assert(offsetof(tcmu_request, cdb_off) == 16 && sizeof(tcmu_request) == 40);
static_assert(sizeof(tcmu_response) == 104);

constexpr std::uint32_t op_of(std::uint32_t len_op) {
    return len_op & TCMU_OP_MASK;
}
constexpr std::uint32_t length_of(std::uint32_t len_op) {
    return len_op & ~TCMU_OP_MASK;
}

// Offsets in an entry: the request or the response after the header, the
// request's iovecs after it. An entry is at least header and response.
constexpr std::size_t kBodyOffset = sizeof(tcmu_cmd_entry_hdr);
constexpr std::size_t kRequestIovOffset = kBodyOffset + sizeof(tcmu_request);
constexpr std::size_t kSmallestCommand = kBodyOffset + sizeof(tcmu_response);

bool within(std::uint64_t offset, std::uint64_t length, std::size_t size) {
    return offset <= size && length <= size - offset;
}

// Reads a record of the ring by copy: the map is shared, and may be laid out
// without the record's alignment.
template <typename T>
T load(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace

bool serve_ring(std::span<std::uint8_t> map, const RingHandler& handler, std::size_t& answered) {
    answered = 0;
    if (map.size() < sizeof(tcmu_mailbox)) return false;
    auto* mailbox = reinterpret_cast<tcmu_mailbox*>(map.data());
    std::uint32_t ring_offset = mailbox->cmdr_off;
    std::uint32_t ring_size = mailbox->cmdr_size;
    if (!within(ring_offset, ring_size, map.size()) || ring_size == 0) return false;
    bool read_length = mailbox->flags & TCMU_MAILBOX_FLAG_CAP_READ_LEN;
    std::uint8_t* ring = map.data() + ring_offset;

    // The head is the kernel's: read it before the entries it covers.
    std::uint32_t head = __atomic_load_n(&mailbox->cmd_head, __ATOMIC_ACQUIRE);
    std::uint32_t tail = mailbox->cmd_tail;
    if (head >= ring_size || tail >= ring_size) return false;
    std::vector<std::span<std::uint8_t>> buffer;
    for (;;) {
        if (tail == head) {
            // Entries the kernel added while these were answered go with
            // them: one kick, one wake-up for the whole batch.
            head = __atomic_load_n(&mailbox->cmd_head, __ATOMIC_ACQUIRE);
            if (tail == head) break;
            if (head >= ring_size) return false;
        }
        if (!within(tail, sizeof(tcmu_cmd_entry_hdr), ring_size)) return false;
        auto header = load<tcmu_cmd_entry_hdr>(ring + tail);
        std::uint32_t length = length_of(header.len_op);
        // An entry as long as the ring would bring the tail back where it
        // was, and the loop would never reach the head.
        if (length < sizeof(tcmu_cmd_entry_hdr) || length % TCMU_OP_ALIGN_SIZE != 0 ||
            length >= ring_size || !within(tail, length, ring_size))
            return false;
        // Nor may an entry step over the head: the tail would go round the
        // ring for ever.
        if (tail < head && length > head - tail) return false;
        std::uint8_t* entry_bytes = ring + tail;
        if (op_of(header.len_op) == TCMU_OP_CMD) {
            if (length < std::max(kRequestIovOffset, kSmallestCommand)) return false;
            // The reply overlays the request: take all of it first.
            auto request = load<tcmu_request>(entry_bytes + kBodyOffset);
            std::uint32_t iov_count = request.iov_cnt;
            std::uint64_t cdb_offset = request.cdb_off;
            if (iov_count > (length - kRequestIovOffset) / sizeof(iovec)) return false;
            std::uint8_t cdb[scsi::kLongestCdb];
            if (!within(cdb_offset, 1, map.size())) return false;
            std::size_t cdb_length = scsi::cdb_length(map[cdb_offset]);
            if (!within(cdb_offset, cdb_length, map.size())) return false;
            std::memcpy(cdb, map.data() + cdb_offset, cdb_length);
            buffer.clear();
            for (std::uint32_t i = 0; i < iov_count; ++i) {
                auto piece = load<iovec>(entry_bytes + kRequestIovOffset + i * sizeof(iovec));
                auto offset = reinterpret_cast<std::uintptr_t>(piece.iov_base);
                if (!within(offset, piece.iov_len, map.size())) return false;
                buffer.emplace_back(map.data() + offset, piece.iov_len);
            }
            scsi::Outcome outcome = handler({cdb, cdb_length}, buffer);
            tcmu_response response{};
            response.scsi_status = outcome.status;
            std::memcpy(response.sense_buffer, outcome.sense.data(),
                        std::min<std::size_t>(outcome.sense_length, sizeof response.sense_buffer));
            if (read_length) {
                header.uflags |= TCMU_UFLAG_READ_LEN;
                response.read_len = outcome.transferred;
            }
            std::memcpy(entry_bytes + kBodyOffset, &response, sizeof response);
            std::memcpy(entry_bytes, &header, sizeof header);
            ++answered;
        } else if (op_of(header.len_op) != TCMU_OP_PAD && op_of(header.len_op) != TCMU_OP_TMR) {
            header.uflags |= TCMU_UFLAG_UNKNOWN_OP;
            std::memcpy(entry_bytes, &header, sizeof header);
        }
        tail = (tail + length) % ring_size;
        // The replies are written before the kernel may see the new tail.
        __atomic_store_n(&mailbox->cmd_tail, tail, __ATOMIC_RELEASE);
    }
    return true;
}

}  // namespace platform::linux_host
