// The command ring of the kernel's SCSI target user backstore
// (target_core_user): the kernel puts command entries in a ring in memory
// shared with us, each with its command block and the data buffers of the
// initiator; we answer each in place and move the ring's tail on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace platform::linux_host {

struct RingCommand {
    std::uint8_t cdb[16] = {};
    std::size_t cdb_length = 0;  // from the operation code: what follows is stale
    // The initiator's buffer, in pieces inside the shared memory.
    std::vector<std::span<std::uint8_t>> data;
};

struct RingReply {
    std::uint8_t status = 0;
    std::uint8_t sense[18] = {};
    bool has_sense = false;
    std::uint32_t transferred = 0;  // bytes the command put into the buffer
};

using RingHandler = std::function<RingReply(const RingCommand&)>;

// Answers every entry between the mailbox's tail and head of `map` (the
// whole shared region), and those the kernel adds meanwhile, and moves the
// tail past them. False when the ring
// breaks its own rules (an entry outside the ring, data outside the map):
// nothing after that can be trusted. `answered` counts the commands.
bool serve_ring(std::span<std::uint8_t> map, const RingHandler& handler, std::size_t& answered);

}  // namespace platform::linux_host
