#include "vdrive/subchannel.h"

#include <cstring>
#include <vector>

#include "cd/address.h"
#include "cd/bcd.h"

namespace vdrive {

namespace {

constexpr std::uint8_t kAdrPosition = 0x1;
constexpr std::uint8_t kAdrCatalog = 0x2;
constexpr std::uint8_t kAdrIsrc = 0x3;
// Where in each hundred sectors the catalogue number and the ISRC stand.
constexpr std::int32_t kCatalogSlot = 25;
constexpr std::int32_t kIsrcSlot = 75;
constexpr std::uint8_t kLeadOutTrack = 0xAA;
constexpr std::int32_t kFramesOfAHundredMinutes = 450000;

// The six-bit code of an ISRC's country and owner characters.
std::uint8_t isrc_code(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c - 'A' + 0x11);
    return 0;
}

std::uint8_t absolute_frame(std::int32_t lba) {
    return cd::to_bcd((lba + cd::kLbaOffset) % cd::kFramesPerSecond);
}

constexpr std::size_t kCdTextPackSize = 18;
constexpr std::size_t kPacksPerBlock = 4;
constexpr std::size_t kSymbolsPerPack = 24;
constexpr std::uint8_t kRWBits = 0x3F;

// The lead-in carries the disc's CD-Text in R-W, as writers record it: the
// packs one after another, four to a block, each pack's 18 bytes as 24
// six-bit symbols (most significant bits first), one symbol in the R-W bits
// of each byte of the raw block; the packs repeat through the lead-in.
void put_cd_text(const std::vector<std::uint8_t>& packs, std::int32_t lba,
                 std::uint8_t block[cd::kSubchannelBlockSize]) {
    auto count = static_cast<std::int64_t>(packs.size() / kCdTextPackSize);
    if (count == 0) return;
    std::int64_t first =
        (static_cast<std::int64_t>(lba) * static_cast<std::int64_t>(kPacksPerBlock) % count +
         count) %
        count;
    std::uint8_t* symbol = block;
    for (std::size_t n = 0; n < kPacksPerBlock; ++n) {
        auto at = static_cast<std::size_t>((first + static_cast<std::int64_t>(n)) % count);
        const std::uint8_t* pack = packs.data() + at * kCdTextPackSize;
        // Three bytes make four symbols.
        for (std::size_t i = 0; i < kCdTextPackSize; i += 3, symbol += 4) {
            std::uint32_t bits = static_cast<std::uint32_t>(pack[i]) << 16 |
                                 static_cast<std::uint32_t>(pack[i + 1]) << 8 | pack[i + 2];
            for (std::size_t k = 0; k < 4; ++k)
                symbol[k] |= static_cast<std::uint8_t>(bits >> (18 - 6 * k) & kRWBits);
        }
    }
    static_assert(kPacksPerBlock * kSymbolsPerPack == cd::kSubchannelBlockSize);
}

}  // namespace

void make_q(const Track& track, std::int32_t lba, std::uint8_t q[cd::kChannelSize]) {
    bool pregap = lba < track.first;
    q[0] = static_cast<std::uint8_t>(track.control << 4 | kAdrPosition);
    q[1] = cd::to_bcd(track.number);
    q[2] = cd::to_bcd(track.index_at(lba));
    cd::put_bcd_msf(pregap ? track.first - lba : lba - track.first, q + 3);
    q[6] = 0;
    cd::put_bcd_msf(lba + cd::kLbaOffset, q + 7);
    cd::seal_q(q);
}

void make_catalog_q(const std::string& catalog, std::uint8_t control, std::int32_t lba,
                    std::uint8_t q[cd::kChannelSize]) {
    std::memset(q, 0, cd::kChannelSize);
    q[0] = static_cast<std::uint8_t>(control << 4 | kAdrCatalog);
    // Thirteen digits, four bits each, from the high nibble of byte 1.
    for (std::size_t i = 0; i < 13 && i < catalog.size(); ++i) {
        auto digit = static_cast<std::uint8_t>(catalog[i] - '0');
        q[1 + i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? digit << 4 : digit);
    }
    q[9] = absolute_frame(lba);
    cd::seal_q(q);
}

void make_isrc_q(const std::string& isrc, std::uint8_t control, std::int32_t lba,
                 std::uint8_t q[cd::kChannelSize]) {
    std::memset(q, 0, cd::kChannelSize);
    q[0] = static_cast<std::uint8_t>(control << 4 | kAdrIsrc);
    // Five six-bit characters and two zero bits, then seven BCD digits and
    // four zero bits.
    std::uint32_t high = 0;
    for (std::size_t i = 0; i < 5; ++i) high = high << 6 | isrc_code(isrc[i]);
    high <<= 2;
    for (int i = 0; i < 4; ++i) q[1 + i] = static_cast<std::uint8_t>(high >> (24 - 8 * i));
    for (std::size_t i = 0; i < 7; ++i) {
        auto digit = static_cast<std::uint8_t>(isrc[5 + i] - '0');
        q[5 + i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? digit << 4 : digit);
    }
    q[9] = absolute_frame(lba);
    cd::seal_q(q);
}

namespace {

bool sealed_in_mode(const std::uint8_t q[cd::kChannelSize], std::uint8_t adr) {
    std::uint8_t copy[cd::kChannelSize];
    std::memcpy(copy, q, sizeof copy);
    cd::seal_q(copy);
    return (q[0] & 0x0F) == adr && copy[10] == q[10] && copy[11] == q[11];
}

// The character of a six-bit ISRC code, or 0 for none.
char isrc_char(std::uint8_t code) {
    if (code <= 9) return static_cast<char>('0' + code);
    if (code >= 0x11 && code <= 0x11 + 25) return static_cast<char>('A' + code - 0x11);
    return 0;
}

// `count` BCD digits, four bits each from the high nibble of `from[0]` on,
// appended to `into`; false at a nibble that is no digit.
bool bcd_digits(const std::uint8_t* from, std::size_t count, std::string& into) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t nibble = i % 2 == 0 ? from[i / 2] >> 4 : from[i / 2] & 0x0F;
        if (nibble > 9) return false;
        into += static_cast<char>('0' + nibble);
    }
    return true;
}

}  // namespace

bool isrc_of_q(const std::uint8_t q[cd::kChannelSize], std::string& isrc) {
    if (!sealed_in_mode(q, kAdrIsrc)) return false;
    std::uint32_t high = static_cast<std::uint32_t>(q[1]) << 24 |
                         static_cast<std::uint32_t>(q[2]) << 16 |
                         static_cast<std::uint32_t>(q[3]) << 8 | q[4];
    std::string text;
    for (int i = 0; i < 5; ++i) {
        char c = isrc_char(static_cast<std::uint8_t>(high >> (26 - 6 * i) & 0x3F));
        if (c == 0) return false;
        text += c;
    }
    if (!bcd_digits(q + 5, 7, text)) return false;
    isrc = text;
    return true;
}

bool catalog_of_q(const std::uint8_t q[cd::kChannelSize], std::string& catalog) {
    if (!sealed_in_mode(q, kAdrCatalog)) return false;
    std::string digits;
    if (!bcd_digits(q + 1, 13, digits)) return false;
    catalog = digits;
    return true;
}

void make_q_at(const Image& image, std::int32_t lba, std::uint8_t q[cd::kChannelSize]) {
    const Track& track = image.track_at(lba);
    std::int32_t slot = lba % 100;
    if (slot == kCatalogSlot && !image.catalog.empty()) {
        make_catalog_q(image.catalog, track.control, lba, q);
    } else if (slot == kIsrcSlot && track.mode == TrackMode::audio && track.isrc.size() == 12 &&
               lba >= track.first) {
        make_isrc_q(track.isrc, track.control, lba, q);
    } else {
        make_q(track, lba, q);
    }
}

void make_block(const Image& image, std::int32_t lba,
                std::uint8_t block[cd::kSubchannelBlockSize]) {
    cd::ChannelTable channels{};
    if (lba < image.track_at(lba).first) channels[cd::kP].fill(0xFF);
    make_q_at(image, lba, channels[cd::kQ].data());
    cd::interleave(channels, block);
}

namespace {

constexpr std::int32_t kBlocksAPoint = 3;
constexpr std::uint8_t kAdrOfToc = 0x10;  // ADR 1 in READ TOC's ADR/control byte

std::uint8_t q_field(std::uint8_t point, std::size_t field, std::uint8_t value) {
    // A0's PSEC is the disc type (00, 10 or 20), written as it is.
    if (point == 0xA0 && field == 1) return value;
    return cd::to_bcd(value);
}

// The point of the first session's lead-in that `lba` carries; false when
// the TOC has none.
bool lead_in_point(std::span<const TocEntry> toc, std::int32_t lba, TocEntry& entry) {
    std::vector<TocEntry> points;
    for (const TocEntry& e : toc)
        if (e.session == 1 && (e.adr_control & 0xF0) == kAdrOfToc) points.push_back(e);
    if (points.empty()) return false;
    auto span = static_cast<std::int64_t>(points.size()) * kBlocksAPoint;
    std::int64_t at = (static_cast<std::int64_t>(lba) % span + span) % span;
    entry = points[static_cast<std::size_t>(at / kBlocksAPoint)];
    return true;
}

}  // namespace

void make_outside_block(const Image& image, std::int32_t lba,
                        std::uint8_t block[cd::kSubchannelBlockSize],
                        std::span<const TocEntry> toc) {
    if (lba >= -cd::kLbaOffset && lba < image.sectors) {
        make_block(image, lba, block);
        return;
    }
    cd::ChannelTable channels{};
    std::uint8_t* q = channels[cd::kQ].data();
    bool lead_out = lba >= 0;
    const Track& track = lead_out ? image.tracks.back() : image.tracks.front();
    q[0] = static_cast<std::uint8_t>(track.control << 4 | kAdrPosition);
    if (lead_out) {
        q[1] = kLeadOutTrack;
        q[2] = 0x01;
        cd::put_bcd_msf(lba - image.sectors, q + 3);
        cd::put_bcd_msf(lba + cd::kLbaOffset, q + 7);
    } else {
        q[1] = 0x00;
        q[2] = 0x01;  // the point: track 1
        cd::put_bcd_msf(lba + cd::kLbaOffset + kFramesOfAHundredMinutes, q + 3);
        cd::put_bcd_msf(image.tracks.front().first + cd::kLbaOffset, q + 7);
        TocEntry entry;
        if (lead_in_point(toc, lba, entry)) {
            // Control in the high nibble of Q's first byte, ADR in the low.
            q[0] =
                static_cast<std::uint8_t>((entry.adr_control & 0x0F) << 4 | entry.adr_control >> 4);
            q[2] = entry.point <= 99 ? cd::to_bcd(entry.point) : entry.point;
            const std::uint8_t fields[3] = {entry.pmin, entry.psec, entry.pframe};
            for (std::size_t k = 0; k < 3; ++k) q[7 + k] = q_field(entry.point, k, fields[k]);
        }
    }
    q[6] = 0;
    cd::seal_q(q);
    cd::interleave(channels, block);
    if (!lead_out) put_cd_text(image.cd_text, lba, block);
}

}  // namespace vdrive
