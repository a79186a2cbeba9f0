// The header, the hunk map and the metadata chain of a CHD: what the file
// says of itself, checked against its size before any hunk is read.
#include <algorithm>
#include <cstring>

#include "cd/sector.h"
#include "common/byte_order.h"
#include "vdrive/chd/chd.h"

namespace vdrive::chd {

namespace {

constexpr std::uint32_t kCodecTags[] = {tag("cdzl"), tag("cdlz"), tag("cdzs"), tag("cdfl")};
constexpr std::uint32_t kMostHunkBytes = 1u << 20;
// Stored frames: every sector a CD addresses, and each track's padding to a
// multiple of four frames.
constexpr std::uint64_t kMostFrames = cd::kMostSectors + 3 * 99;
constexpr std::size_t kMapHeaderBytes = 16;
constexpr std::size_t kEntryBytes = 12;
constexpr std::size_t kMetadataHeaderBytes = 16;
constexpr std::uint32_t kMostMetadataBytes = 1u << 16;
constexpr int kMostMetadataEntries = 256;

std::uint64_t get_be48(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(cdkit::get_be16(p)) << 32 | cdkit::get_be32(p + 2);
}

std::uint64_t get_be64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(cdkit::get_be32(p)) << 32 | cdkit::get_be32(p + 4);
}

void put_be48(std::uint8_t* p, std::uint64_t value) {
    cdkit::put_be16(p, static_cast<std::uint32_t>(value >> 32));
    cdkit::put_be32(p + 2, static_cast<std::uint32_t>(value));
}

std::string hex16(std::uint16_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) text += digits[(value >> shift) & 0xF];
    return text;
}

std::string at_byte(std::uint64_t at) {
    return "at byte " + std::to_string(at);
}

// Bits most significant first; reading past the end gives zeros and marks
// the reader, so a map cut short is told once at the end.
class BitReader {
  public:
    BitReader(const std::uint8_t* data, std::size_t length) : data_(data), length_(length) {}

    std::uint32_t read(int bits) {
        std::uint32_t value = 0;
        for (int i = 0; i < bits; ++i) value = value << 1 | bit();
        return value;
    }
    std::uint32_t peek(int bits) const {
        std::uint32_t value = 0;
        for (int i = 0; i < bits; ++i) {
            std::size_t at = position_ + static_cast<std::size_t>(i);
            std::uint32_t b = at / 8 < length_ ? (data_[at / 8] >> (7 - at % 8)) & 1 : 0;
            value = value << 1 | b;
        }
        return value;
    }
    void skip(int bits) {
        position_ += static_cast<std::size_t>(bits);
        if (position_ > length_ * 8) overran_ = true;
    }
    bool overran() const { return overran_; }

  private:
    std::uint32_t bit() {
        std::uint32_t value = peek(1);
        skip(1);
        return value;
    }

    const std::uint8_t* data_;
    std::size_t length_;
    std::size_t position_ = 0;
    bool overran_ = false;
};

// The code of the hunk types: 16 symbols, codes of at most 8 bits, sent as
// their lengths with a run-length escape, the codes themselves canonical
// with the longest lengths numbered first.
class TypeCode {
  public:
    static constexpr int kSymbols = 16;
    static constexpr int kMostBits = 8;

    bool read(BitReader& bits) {
        std::array<int, kSymbols> lengths{};
        constexpr int kFieldBits = 4;
        constexpr int kEscape = 1;
        constexpr int kShortestRun = 3;
        for (int symbol = 0; symbol < kSymbols;) {
            int length = static_cast<int>(bits.read(kFieldBits));
            if (length != kEscape) {
                lengths[symbol++] = length;
                continue;
            }
            length = static_cast<int>(bits.read(kFieldBits));
            if (length == kEscape) {
                lengths[symbol++] = length;
                continue;
            }
            int run = static_cast<int>(bits.read(kFieldBits)) + kShortestRun;
            if (symbol + run > kSymbols) return false;
            for (; run > 0; --run) lengths[symbol++] = length;
        }
        return assign(lengths);
    }

    // The next symbol; -1 for bits that are no code.
    int decode(BitReader& bits) const {
        Entry entry = table_[bits.peek(kMostBits)];
        if (entry.bits == 0) return -1;
        bits.skip(entry.bits);
        return entry.symbol;
    }

  private:
    struct Entry {
        std::uint8_t symbol = 0;
        std::uint8_t bits = 0;  // 0: no code starts so
    };

    bool assign(const std::array<int, kSymbols>& lengths) {
        std::array<std::uint32_t, kMostBits + 1> count{};
        for (int length : lengths) {
            if (length > kMostBits) return false;
            ++count[static_cast<std::size_t>(length)];
        }
        std::array<std::uint32_t, kMostBits + 1> next{};
        std::uint32_t start = 0;
        for (int length = kMostBits; length > 0; --length) {
            std::uint32_t end = start + count[static_cast<std::size_t>(length)];
            if (length > 1 && end % 2 != 0) return false;
            next[static_cast<std::size_t>(length)] = start;
            start = end / 2;
        }
        for (int symbol = 0; symbol < kSymbols; ++symbol) {
            int length = lengths[static_cast<std::size_t>(symbol)];
            if (length == 0) continue;
            std::uint32_t code = next[static_cast<std::size_t>(length)]++;
            if (code >> length) return false;
            std::uint32_t first = code << (kMostBits - length);
            std::uint32_t last = (code + 1) << (kMostBits - length);
            for (std::uint32_t i = first; i < last; ++i) {
                if (table_[i].bits != 0) return false;
                table_[i] = {static_cast<std::uint8_t>(symbol), static_cast<std::uint8_t>(length)};
            }
        }
        return true;
    }

    std::array<Entry, 1u << kMostBits> table_{};
};

// The hunk types as the compressed map codes them; the first seven are
// HunkKind's own.
enum Coded : int {
    kRunShort = 7,  // the last type again, 2 + next symbol more times
    kRunLong = 8,   // the last type again, 2 + 16 + next two symbols as a byte
    kSelfSame = 9,
    kSelfNext = 10,
    kParentSame = 12,
    kParentHere = 11,  // the parent's unit at this hunk's own place
    kParentNext = 13,
    kLastCoded = 13,
};

bool refuse(std::string& why, std::string text) {
    why = std::move(text);
    return false;
}

bool check_entries(const platform::FileReader& file, const Header& header,
                   const std::vector<Hunk>& map, std::string& why) {
    auto size = static_cast<std::uint64_t>(file.size());
    for (std::size_t n = 0; n < map.size(); ++n) {
        const Hunk& hunk = map[n];
        std::string which = "map gives hunk " + std::to_string(n);
        switch (hunk.kind) {
            case HunkKind::codec0:
            case HunkKind::codec1:
            case HunkKind::codec2:
            case HunkKind::codec3:
                if (header.codecs[static_cast<std::size_t>(hunk.kind)] == 0)
                    return refuse(why, which + " codec slot " +
                                           std::to_string(static_cast<int>(hunk.kind)) +
                                           ", which the header leaves empty");
                [[fallthrough]];
            case HunkKind::stored:
                if (hunk.offset > size || hunk.length > size - hunk.offset)
                    return refuse(why, which + " bytes " + std::to_string(hunk.offset) + " to " +
                                           std::to_string(hunk.offset + hunk.length) +
                                           ", beyond the file's " + std::to_string(size));
                break;
            case HunkKind::self:
                if (hunk.offset >= n)
                    return refuse(why, which + " the bytes of hunk " + std::to_string(hunk.offset) +
                                           ", which does not come before it");
                break;
            case HunkKind::parent:
            case HunkKind::inherit:
                if (!header.has_parent())
                    return refuse(why, which + " from a parent, and the header names none");
                break;
            case HunkKind::zeros:
                break;
        }
    }
    return true;
}

bool read_compressed_map(const platform::FileReader& file, const Header& header,
                         std::vector<Hunk>& map, std::string& why) {
    std::uint8_t head[kMapHeaderBytes];
    auto size = static_cast<std::uint64_t>(file.size());
    std::string where = "map " + at_byte(header.map_offset);
    if (!file.read_at(static_cast<std::int64_t>(header.map_offset), head, sizeof head))
        return refuse(why, where + " ends inside its 16-byte header");
    std::uint32_t coded_bytes = cdkit::get_be32(head);
    std::uint64_t first_offset = get_be48(head + 4);
    auto crc = static_cast<std::uint16_t>(cdkit::get_be16(head + 10));
    int length_bits = head[12], self_bits = head[13], parent_bits = head[14];
    std::uint32_t hunks = header.hunk_count();
    std::uint64_t body = header.map_offset + kMapHeaderBytes;
    // A hunk takes at most a code, a length and a CRC: some 8 bytes.
    if (coded_bytes == 0 || coded_bytes > static_cast<std::uint64_t>(hunks) * 16 + 1024 ||
        body + coded_bytes > size)
        return refuse(why, where + " gives " + std::to_string(coded_bytes) +
                               " bytes of entries, more than the file or its " +
                               std::to_string(hunks) + " hunks can hold");
    for (int field : {length_bits, self_bits, parent_bits})
        if (field > 32)
            return refuse(
                why, where + " gives a field of " + std::to_string(field) + " bits, more than 32");
    std::vector<std::uint8_t> coded(coded_bytes);
    if (!file.read_at(static_cast<std::int64_t>(body), coded.data(), coded.size()))
        return refuse(why, where + " cannot be read");
    BitReader bits(coded.data(), coded.size());
    TypeCode code;
    if (!code.read(bits)) return refuse(why, where + " holds no valid code of hunk types");

    // The types first, runs expanded.
    std::vector<int> types(hunks);
    int last = static_cast<int>(HunkKind::codec0);
    for (std::uint32_t n = 0; n < hunks;) {
        int symbol = code.decode(bits);
        if (symbol < 0 || symbol > kLastCoded || bits.overran())
            return refuse(why, where + " codes no valid type for hunk " + std::to_string(n));
        std::uint32_t repeat = 1;
        if (symbol == kRunShort || symbol == kRunLong) {
            int high = code.decode(bits);
            int low = symbol == kRunLong ? code.decode(bits) : 0;
            if (high < 0 || low < 0)
                return refuse(why, where + " codes no valid run at hunk " + std::to_string(n));
            repeat = symbol == kRunShort ? 3 + static_cast<std::uint32_t>(high)
                                         : 3 + 16 + static_cast<std::uint32_t>(high << 4 | low);
        } else {
            last = symbol;
        }
        for (; repeat > 0 && n < hunks; --repeat) types[n++] = last;
    }

    // Then each hunk's fields, and the 12-byte entries the CRC covers.
    map.assign(hunks, Hunk{});
    std::vector<std::uint8_t> entries(static_cast<std::size_t>(hunks) * kEntryBytes);
    std::uint64_t offset = first_offset, last_self = 0, last_parent = 0;
    std::uint64_t units_a_hunk = header.hunk_bytes / header.unit_bytes;
    for (std::uint32_t n = 0; n < hunks; ++n) {
        Hunk& hunk = map[n];
        int type = types[n];
        switch (type) {
            case 0:
            case 1:
            case 2:
            case 3:
                hunk.kind = static_cast<HunkKind>(type);
                hunk.length = bits.read(length_bits);
                hunk.offset = offset;
                offset += hunk.length;
                hunk.crc = static_cast<std::uint16_t>(bits.read(16));
                hunk.has_crc = true;
                break;
            case static_cast<int>(HunkKind::stored):
                hunk.kind = HunkKind::stored;
                hunk.length = header.hunk_bytes;
                hunk.offset = offset;
                offset += hunk.length;
                hunk.crc = static_cast<std::uint16_t>(bits.read(16));
                hunk.has_crc = true;
                break;
            case static_cast<int>(HunkKind::self):
                hunk.kind = HunkKind::self;
                hunk.offset = last_self = bits.read(self_bits);
                break;
            case static_cast<int>(HunkKind::parent):
                hunk.kind = HunkKind::parent;
                hunk.offset = last_parent = bits.read(parent_bits);
                break;
            case kSelfSame:
            case kSelfNext:
                hunk.kind = HunkKind::self;
                if (type == kSelfNext) ++last_self;
                hunk.offset = last_self;
                break;
            case kParentHere:
            case kParentSame:
            case kParentNext:
                hunk.kind = HunkKind::parent;
                if (type == kParentHere)
                    last_parent =
                        static_cast<std::uint64_t>(n) * header.hunk_bytes / header.unit_bytes;
                if (type == kParentNext) last_parent += units_a_hunk;
                hunk.offset = last_parent;
                break;
            default:
                return refuse(why, where + " codes no valid type for hunk " + std::to_string(n));
        }
        std::uint8_t* entry = entries.data() + static_cast<std::size_t>(n) * kEntryBytes;
        entry[0] = static_cast<std::uint8_t>(hunk.kind);
        cdkit::put_be24(entry + 1, hunk.length);
        put_be48(entry + 4, hunk.offset);
        cdkit::put_be16(entry + 10, hunk.crc);
    }
    if (bits.overran())
        return refuse(
            why, where + " ends before the entries of its " + std::to_string(hunks) + " hunks");
    std::uint16_t decoded = crc16(entries.data(), entries.size());
    if (decoded != crc)
        return refuse(why, "map " + at_byte(header.map_offset + 10) + " gives CRC " + hex16(crc) +
                               ", its entries give " + hex16(decoded));
    return check_entries(file, header, map, why);
}

bool read_plain_map(const platform::FileReader& file, const Header& header, std::vector<Hunk>& map,
                    std::string& why) {
    std::uint32_t hunks = header.hunk_count();
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(hunks) * 4);
    if (!file.read_at(static_cast<std::int64_t>(header.map_offset), raw.data(), raw.size()))
        return refuse(why, "map " + at_byte(header.map_offset) +
                               " ends before the entries of its " + std::to_string(hunks) +
                               " hunks");
    map.assign(hunks, Hunk{});
    for (std::uint32_t n = 0; n < hunks; ++n) {
        std::uint32_t block = cdkit::get_be32(raw.data() + static_cast<std::size_t>(n) * 4);
        Hunk& hunk = map[n];
        if (block == 0) {
            hunk.kind = header.has_parent() ? HunkKind::inherit : HunkKind::zeros;
            continue;
        }
        hunk.kind = HunkKind::stored;
        hunk.length = header.hunk_bytes;
        hunk.offset = static_cast<std::uint64_t>(block) * header.hunk_bytes;
    }
    return check_entries(file, header, map, why);
}

}  // namespace

std::string tag_text(std::uint32_t tag) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        auto c = static_cast<char>(tag >> shift);
        text += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text;
}

bool Header::has_parent() const {
    return std::any_of(parent_sha1.begin(), parent_sha1.end(), [](std::uint8_t b) { return b; });
}

std::uint32_t Header::hunk_count() const {
    return hunk_bytes == 0
               ? 0
               : static_cast<std::uint32_t>((logical_bytes + hunk_bytes - 1) / hunk_bytes);
}

bool has_signature(const platform::FileReader& file) {
    char signature[8];
    return file.read_at(0, signature, sizeof signature) &&
           std::memcmp(signature, "MComprHD", sizeof signature) == 0;
}

bool read_header(const platform::FileReader& file, Header& header, std::string& why) {
    std::uint8_t h[kHeaderBytes];
    if (!file.read_at(0, h, 16)) return refuse(why, "ends inside the CHD header");
    std::uint32_t version = cdkit::get_be32(h + 12);
    if (version != kVersion)
        return refuse(why, "is a CHD of version " + std::to_string(version) +
                               " (header at byte 12); only version 5 is read");
    std::uint32_t length = cdkit::get_be32(h + 8);
    if (length != kHeaderBytes)
        return refuse(why, "header at byte 8 gives length " + std::to_string(length) + ", not 124");
    if (!file.read_at(0, h, sizeof h)) return refuse(why, "ends inside its 124-byte CHD header");
    for (std::size_t k = 0; k < header.codecs.size(); ++k) {
        std::uint32_t codec = cdkit::get_be32(h + 16 + 4 * k);
        header.codecs[k] = codec;
        if (codec != 0 &&
            std::find(std::begin(kCodecTags), std::end(kCodecTags), codec) == std::end(kCodecTags))
            return refuse(why, "header at byte " + std::to_string(16 + 4 * k) + " names codec '" +
                                   tag_text(codec) + "', which is no CD codec");
    }
    header.logical_bytes = get_be64(h + 32);
    header.map_offset = get_be64(h + 40);
    header.metadata_offset = get_be64(h + 48);
    header.hunk_bytes = cdkit::get_be32(h + 56);
    header.unit_bytes = cdkit::get_be32(h + 60);
    std::copy(h + 84, h + 104, header.sha1.begin());
    std::copy(h + 104, h + 124, header.parent_sha1.begin());
    if (header.unit_bytes != kFrameBytes)
        return refuse(why, "header at byte 60 gives units of " + std::to_string(header.unit_bytes) +
                               " bytes, not the 2448 of a CD frame: it holds no CD");
    if (header.hunk_bytes == 0 || header.hunk_bytes % kFrameBytes != 0 ||
        header.hunk_bytes > kMostHunkBytes)
        return refuse(why, "header at byte 56 gives hunks of " + std::to_string(header.hunk_bytes) +
                               " bytes, not a whole number of 2448-byte frames up to 1 MiB");
    if (header.logical_bytes == 0 || header.logical_bytes % kFrameBytes != 0 ||
        header.logical_bytes > kMostFrames * kFrameBytes)
        return refuse(why, "header at byte 32 gives " + std::to_string(header.logical_bytes) +
                               " logical bytes, not a whole number of frames a CD can hold");
    auto size = static_cast<std::uint64_t>(file.size());
    if (header.map_offset < kHeaderBytes || header.map_offset >= size)
        return refuse(why, "header at byte 40 gives the map at byte " +
                               std::to_string(header.map_offset) + ", outside the file's " +
                               std::to_string(size) + " bytes");
    if (header.metadata_offset < kHeaderBytes || header.metadata_offset >= size)
        return refuse(why, "header at byte 48 gives the metadata at byte " +
                               std::to_string(header.metadata_offset) + ", outside the file's " +
                               std::to_string(size) + " bytes");
    return true;
}

std::uint16_t crc16(const std::uint8_t* data, std::size_t length) {
    // A byte at a time: every hunk read runs its whole length through this.
    static constexpr std::array<std::uint16_t, 256> table = [] {
        std::array<std::uint16_t, 256> t{};
        for (std::uint32_t byte = 0; byte < 256; ++byte) {
            auto crc = static_cast<std::uint16_t>(byte << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = static_cast<std::uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
            t[byte] = crc;
        }
        return t;
    }();
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i)
        crc = static_cast<std::uint16_t>(crc << 8 ^ table[(crc >> 8 ^ data[i]) & 0xFF]);
    return crc;
}

bool read_map(const platform::FileReader& file, const Header& header, std::vector<Hunk>& map,
              std::string& why) {
    return header.compressed() ? read_compressed_map(file, header, map, why)
                               : read_plain_map(file, header, map, why);
}

bool read_metadata(const platform::FileReader& file, const Header& header,
                   std::vector<Metadata>& entries, std::string& why) {
    entries.clear();
    auto size = static_cast<std::uint64_t>(file.size());
    for (std::uint64_t at = header.metadata_offset; at != 0;) {
        if (entries.size() >= kMostMetadataEntries)
            return refuse(why, "metadata " + at_byte(at) + " continues a chain of more than " +
                                   std::to_string(kMostMetadataEntries) + " entries");
        std::uint8_t head[kMetadataHeaderBytes];
        if (at > size || !file.read_at(static_cast<std::int64_t>(at), head, sizeof head))
            return refuse(why, "metadata " + at_byte(at) + " lies beyond the end of the file");
        Metadata entry;
        entry.tag = cdkit::get_be32(head);
        entry.at = static_cast<std::int64_t>(at);
        std::uint32_t length = cdkit::get_be24(head + 5);
        if (length > kMostMetadataBytes || at + kMetadataHeaderBytes + length > size)
            return refuse(why, "metadata " + at_byte(at) + " gives " + std::to_string(length) +
                                   " bytes, beyond the end of the file");
        entry.data.assign(length, '\0');
        if (!file.read_at(static_cast<std::int64_t>(at + kMetadataHeaderBytes), entry.data.data(),
                          length))
            return refuse(why, "metadata " + at_byte(at) + " cannot be read");
        entries.push_back(std::move(entry));
        at = get_be64(head + 8);
    }
    return true;
}

std::string sha1_text(const Sha1& sha1) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : sha1) {
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

}  // namespace vdrive::chd
