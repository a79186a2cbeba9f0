// CHD version 5 files of CDs: the header, the hunk map, the metadata chain,
// and the file's logical bytes (frames of 2352 + 96 bytes) decompressed hunk
// by hunk behind a platform::FileReader. What the frames mean (the tracks)
// is formats/chd.cpp's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_reader.h"
#include "platform/file_system.h"

namespace vdrive::chd {

inline constexpr std::size_t kHeaderBytes = 124;
inline constexpr std::uint32_t kVersion = 5;
inline constexpr std::uint32_t kSectorBytes = 2352;
inline constexpr std::uint32_t kSubchannelBytes = 96;
inline constexpr std::uint32_t kFrameBytes = kSectorBytes + kSubchannelBytes;

using Sha1 = std::array<std::uint8_t, 20>;

// Four letters packed most significant first, as tags are stored.
constexpr std::uint32_t tag(const char (&name)[5]) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[3]));
}
std::string tag_text(std::uint32_t tag);

struct Header {
    std::array<std::uint32_t, 4> codecs{};  // 0 for an unused slot
    std::uint64_t logical_bytes = 0;
    std::uint64_t map_offset = 0;
    std::uint64_t metadata_offset = 0;
    std::uint32_t hunk_bytes = 0;
    std::uint32_t unit_bytes = 0;
    Sha1 sha1{};
    Sha1 parent_sha1{};

    bool compressed() const { return codecs[0] != 0; }
    bool has_parent() const;
    std::uint32_t hunk_count() const;
};

// Whether `file` opens with the CHD signature.
bool has_signature(const platform::FileReader& file);

// The header of a version 5 CHD of CD frames; false with `why` naming the
// byte at fault ("header at byte 8 gives length 100, not 124").
bool read_header(const platform::FileReader& file, Header& header, std::string& why);

enum class HunkKind : std::uint8_t {
    codec0 = 0,  // compressed by the codec in slot 0 .. 3
    codec1 = 1,
    codec2 = 2,
    codec3 = 3,
    stored = 4,   // hunk_bytes as they are
    self = 5,     // the same bytes as hunk `offset` of this file
    parent = 6,   // the parent's logical bytes from unit `offset` on
    zeros = 7,    // an uncompressed map's empty hunk
    inherit = 8,  // an uncompressed map's empty hunk with a parent: the parent's hunk
};

struct Hunk {
    HunkKind kind = HunkKind::zeros;
    std::uint32_t length = 0;  // stored bytes
    std::uint64_t offset = 0;  // file byte, hunk number or parent unit, as `kind` says
    std::uint16_t crc = 0;     // of the decompressed hunk
    bool has_crc = false;
};

// The CRC-16 the map and its hunks carry (polynomial 0x1021, initial 0xFFFF).
std::uint16_t crc16(const std::uint8_t* data, std::size_t length);

// One entry per hunk, checked against the file's size and the map's CRC;
// false with `why`.
bool read_map(const platform::FileReader& file, const Header& header, std::vector<Hunk>& map,
              std::string& why);

struct Metadata {
    std::uint32_t tag = 0;
    std::int64_t at = 0;  // the byte of its 16-byte header
    std::string data;
};

// The metadata chain in order; false with `why`.
bool read_metadata(const platform::FileReader& file, const Header& header,
                   std::vector<Metadata>& entries, std::string& why);

std::string sha1_text(const Sha1& sha1);

// The .chd file in `folder` whose SHA1 is `sha1`, other than `self`; ""
// when there is none.
std::string find_parent(const platform::FileSystem& files, const std::string& folder,
                        const Sha1& sha1, const std::string& self);

// Why the CHD at `path`, whose header is `header`, cannot find its parent
// ("needs its parent CHD <sha1>, which is not beside it"); "" when it has
// none or the parent is there.
std::string missing_parent(const platform::FileSystem& files, const std::string& path,
                           const Header& header);

// The CHD at `path` as its logical bytes, each hunk decompressed and its CRC
// checked as it is read (a hunk that fails fails the read); a parent is found
// beside it. nullptr with `why`.
std::unique_ptr<platform::FileReader> open_logical(const platform::FileSystem& files,
                                                   const std::string& path, std::string& why);

// Whether this build can read the hunks `header` says are compressed; false
// with `why` where it has no codec libraries.
bool can_decompress(const Header& header, std::string& why);

// One hunk compressed by a CD codec (`codec` its tag) into `out`, `hunk_bytes`
// long: frames of sector and subchannel, sync and parity regenerated where
// the ECC bitmap says. False with `why`.
bool decode_cd_hunk(std::uint32_t codec, const std::uint8_t* in, std::size_t length,
                    std::uint8_t* out, std::uint32_t hunk_bytes, std::string& why);

}  // namespace vdrive::chd
