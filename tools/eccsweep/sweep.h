// The sweep over a disc's sectors: each data sector checked and repaired
// (or, with several dumps, merged from them), in order, with what became of
// it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ecc/sector.h"
#include "tools/eccsweep/dump.h"

namespace eccsweep {

struct SectorResult {
    std::int32_t lba = 0;
    int track = 0;
    // What the sector is: mode1, form1, form2, mode2, mode0, blank or audio.
    const char* mode = "";
    ecc::Verdict verdict = ecc::Verdict::good;
    // For an unchecked sector, why: audio, not stored, no EDC stored, no EDC
    // recorded, zeroed pregap.
    const char* why = nullptr;
    int changed = 0;        // stored bytes that differ from the first dump's
    int source = 1;         // the dump taken (from 1), 0 for their majority
    bool disagree = false;  // the dumps do not all store the same bytes
    // Uncorrectable at the first look at its codewords, without a search:
    // damage beyond what any repair corrects.
    bool hopeless = false;
};

// The sector at `lba` as the repaired image has it: `out` gets its frame
// (2352 bytes, of which the stored span counts). False when a file cannot
// be read.
bool resolve_sector(const std::vector<Dump>& dumps, std::int32_t lba, std::uint8_t* out,
                    SectorResult& result);

// Every sector of the disc in order, handed to `visit` with its frame as
// above (nullptr for a sector that is not checked). `done` is told how many
// sectors are behind after each block. False with `why` when a file cannot
// be read.
bool sweep(const std::vector<Dump>& dumps,
           const std::function<void(const SectorResult&, const std::uint8_t*)>& visit,
           const std::function<void(std::int32_t)>& done, std::string& why);

}  // namespace eccsweep
