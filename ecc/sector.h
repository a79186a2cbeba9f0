// A data sector in its place on a disc: checked, and repaired where it can
// be, knowing the address its header should carry and the mode of its
// track. Sync and header are restored from that address; what follows them
// is repaired by the EDC and parity of the sector's form. Reads of the same
// sector from several dumps are merged.
#pragma once

#include <cstdint>

namespace ecc {

enum class TrackMode { mode1, mode2 };

// What a sector turned out to be.
enum class Form {
    mode1,
    form1,  // Mode 2 Form 1
    form2,  // Mode 2 Form 2
    mode2,  // Mode 2 of no form that checks (its subheader copies disagree)
    mode0,  // sync and header, every byte after them zero
    blank,  // every byte zero: a sector the dump never read
};

enum class Verdict {
    good,           // everything that can be checked holds
    repaired,       // it did once corrected
    uncorrectable,  // left as it was
    unchecked,      // sound as far as it goes, but nothing vouches for the
                    // data: Form 2 with its EDC left zero
};

struct Outcome {
    Verdict verdict = Verdict::uncorrectable;
    Form form = Form::blank;
    // Uncorrectable at the first look at its codewords: damage beyond every
    // decoder, so no search was spent on it.
    bool hopeless = false;
};

// Checks the 2352-byte `sector` that should carry `address` (an LBA: the
// header holds address + 150 in BCD) in a track of `mode`, and repairs it in
// place when it can. Left untouched unless the verdict is `repaired`.
//
// A Mode 1 sector that checks good under another address is one of another
// place (uncorrectable); a Mode 2 header, which nothing protects, is simply
// restored.
//
// `pointers`: the C2 pointers the drive gave with the sector (ecc/c2.h),
// when it gave them: hints at where its errors are.
Outcome repair_sector(std::uint8_t* sector, std::int32_t address, TrackMode mode,
                      const std::uint8_t* pointers = nullptr);

// The same for `count` reads of one sector: the first that checks good as
// it is; else the byte-wise majority, with the bytes where the reads
// disagree settled codeword by codeword from the values they offer, then
// repaired; else each read repaired, in turn. `out` gets the result (the
// first read when none of that helps) and `source` the index of the read
// taken, or -1 for the majority. `pointers`, when given, has the C2
// pointers of each read (nullptr for a read without them), used when that
// read is repaired.
Outcome merge_sector(const std::uint8_t* const* reads, int count, std::int32_t address,
                     TrackMode mode, std::uint8_t* out, int& source,
                     const std::uint8_t* const* pointers = nullptr);

}  // namespace ecc
