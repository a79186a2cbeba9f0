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

#include "scsi/command.h"

namespace platform::linux_host {

// Answers one command of the ring: its command block, cut to the length its
// operation code gives (the bytes after it are stale), and the initiator's
// buffer in pieces inside the shared memory. Which way the data moves, only
// the command block says.
using RingHandler = std::function<scsi::Outcome(std::span<const std::uint8_t> cdb,
                                                std::span<const std::span<std::uint8_t>> buffer)>;

// Answers every entry between the mailbox's tail and head of `map` (the
// whole shared region), and those the kernel adds meanwhile, and moves the
// tail past them. False when the ring
// breaks its own rules (an entry outside the ring, data outside the map):
// nothing after that can be trusted. `answered` counts the commands.
bool serve_ring(std::span<std::uint8_t> map, const RingHandler& handler, std::size_t& answered);

}  // namespace platform::linux_host
