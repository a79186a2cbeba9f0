// The general-purpose decompressors under the CD codecs of a CHD. Each fills
// exactly `out_length` bytes from `in` or fails with `why`; codecs.cpp uses
// the system's libraries, codecs_none.cpp stands in where there are none (the
// Windows build), refusing every compressed hunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vdrive::chd {

// Whether this build decompresses hunks; false with `why` where it cannot.
bool codecs_available(std::string& why);

// Raw deflate, no zlib header.
bool inflate_raw(const std::uint8_t* in, std::size_t length, std::uint8_t* out,
                 std::size_t out_length, std::string& why);
// Raw LZMA1 (lc 3, lp 0, pb 2) without a header or end mark.
bool unlzma_raw(const std::uint8_t* in, std::size_t length, std::uint8_t* out,
                std::size_t out_length, std::string& why);
// One zstd frame.
bool unzstd(const std::uint8_t* in, std::size_t length, std::uint8_t* out, std::size_t out_length,
            std::string& why);
// FLAC frames with no stream header, 44.1 kHz stereo 16-bit in blocks of
// `block` samples, decoded to samples most significant byte first; `used`
// gives the bytes the frames took, where what follows them starts.
bool unflac_cd(const std::uint8_t* in, std::size_t length, std::uint8_t* out,
               std::size_t out_length, std::uint32_t block, std::size_t& used, std::string& why);

}  // namespace vdrive::chd
