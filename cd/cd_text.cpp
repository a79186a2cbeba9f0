#include "cd/cd_text.h"

#include <algorithm>

#include "cd/subchannel.h"

namespace cd {

namespace {

constexpr std::uint8_t kFirstTextPack = 0x80;
constexpr std::uint8_t kSizeInformation = 0x8F;
constexpr std::size_t kTextPerPack = 12;
constexpr std::size_t kMostPacks = 256;  // one block's sequence numbers
constexpr std::size_t kSizePacks = 3;
constexpr std::uint8_t kMostCharacterPosition = 15;
constexpr std::uint8_t kEnglish = 0x09;

using Pack = std::array<std::uint8_t, kTextPackSize>;

void seal(Pack& pack) {
    std::uint16_t crc = q_crc(pack.data(), kTextPackSize - 2);
    pack[16] = static_cast<std::uint8_t>(crc >> 8);
    pack[17] = static_cast<std::uint8_t>(crc);
}

// The text of one kind as the packs carry it: each string and its zero byte,
// and for each byte the track it belongs to and its place in its string.
struct Stream {
    std::string bytes;
    std::vector<std::uint8_t> track;
    std::vector<std::size_t> position;
};

Stream stream_of(const CdText& text, TextKind kind) {
    Stream s;
    auto add = [&](const std::string& string, int track) {
        for (std::size_t i = 0; i <= string.size(); ++i) {
            s.bytes += i < string.size() ? string[i] : '\0';
            s.track.push_back(static_cast<std::uint8_t>(track));
            s.position.push_back(i);
        }
    };
    add(text.disc[kind], 0);
    for (std::size_t t = 0; t < text.tracks.size(); ++t)
        add(text.tracks[t][kind], text.first_track + static_cast<int>(t));
    return s;
}

bool has(const CdText& text, TextKind kind) {
    return !text.disc[kind].empty() ||
           std::any_of(text.tracks.begin(), text.tracks.end(),
                       [&](const TrackText& t) { return !t[kind].empty(); });
}

// The packs of one kind, sequence numbers left for later.
void add_packs(const Stream& s, std::uint8_t type, std::vector<Pack>& packs) {
    for (std::size_t at = 0; at < s.bytes.size(); at += kTextPerPack) {
        Pack pack{};
        pack[0] = type;
        pack[1] = s.track[at];
        pack[3] = static_cast<std::uint8_t>(
            std::min<std::size_t>(s.position[at], kMostCharacterPosition));
        std::size_t length = std::min(kTextPerPack, s.bytes.size() - at);
        std::copy_n(s.bytes.begin() + static_cast<std::ptrdiff_t>(at), length, pack.begin() + 4);
        packs.push_back(pack);
    }
}

// Character code, first and last track, copyright, the packs of each type,
// the last sequence number of each block, each block's language: 36 bytes
// over three packs.
void add_size_information(const CdText& text, std::vector<Pack>& packs) {
    std::array<std::uint8_t, kSizePacks * kTextPerPack> info{};
    info[1] = static_cast<std::uint8_t>(text.first_track);
    info[2] = static_cast<std::uint8_t>(text.first_track + static_cast<int>(text.tracks.size()) -
                                        (text.tracks.empty() ? 0 : 1));
    for (const Pack& pack : packs) ++info[4 + (pack[0] - kFirstTextPack)];
    info[4 + (kSizeInformation - kFirstTextPack)] = kSizePacks;
    info[20] = static_cast<std::uint8_t>(packs.size() + kSizePacks - 1);
    info[28] = kEnglish;
    for (std::size_t n = 0; n < kSizePacks; ++n) {
        Pack pack{};
        pack[0] = kSizeInformation;
        pack[1] = static_cast<std::uint8_t>(n);  // the size packs count themselves here
        std::copy_n(info.begin() + static_cast<std::ptrdiff_t>(n * kTextPerPack), kTextPerPack,
                    pack.begin() + 4);
        packs.push_back(pack);
    }
}

}  // namespace

bool CdText::empty() const {
    for (std::size_t k = 0; k < kTextKinds; ++k)
        if (has(*this, static_cast<TextKind>(k))) return false;
    return true;
}

std::vector<std::uint8_t> encode_cd_text(const CdText& text) {
    std::vector<Pack> packs;
    for (std::size_t k = 0; k < kTextKinds; ++k) {
        auto kind = static_cast<TextKind>(k);
        if (has(text, kind))
            add_packs(stream_of(text, kind), static_cast<std::uint8_t>(kFirstTextPack + k), packs);
    }
    if (packs.empty() || packs.size() + kSizePacks > kMostPacks) return {};
    add_size_information(text, packs);
    std::vector<std::uint8_t> out;
    for (std::size_t n = 0; n < packs.size(); ++n) {
        packs[n][2] = static_cast<std::uint8_t>(n);
        seal(packs[n]);
        out.insert(out.end(), packs[n].begin(), packs[n].end());
    }
    return out;
}

}  // namespace cd
