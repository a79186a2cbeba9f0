// CD-Text packs made from strings: the bytes of each pack before its CRC,
// and a CRC that a bitwise computation of the same polynomial agrees with.
#include "cd/cd_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// x^16 + x^12 + x^5 + 1 from 0, bit by bit, stored inverted.
std::uint16_t bitwise_crc(const std::uint8_t* data, std::size_t length) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= static_cast<std::uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return static_cast<std::uint16_t>(~crc);
}

cd::CdText text_of(std::string disc_title, std::vector<std::string> titles,
                   std::string performer = "") {
    cd::CdText text;
    text.disc[cd::TextKind::title] = std::move(disc_title);
    text.disc[cd::TextKind::performer] = std::move(performer);
    for (std::string& title : titles) {
        cd::TrackText track;
        track[cd::TextKind::title] = std::move(title);
        text.tracks.push_back(track);
    }
    return text;
}

struct Row {
    const char* name;
    cd::CdText text;
    std::vector<std::string> packs;  // the first 16 bytes of each
};

// The three size-information packs for `titles` and `performers` packs, the
// tracks `first` to `last`, the last sequence number `last_pack`.
std::vector<std::string> size_packs(int first, int last, int titles, int performers,
                                    int last_pack) {
    return {
        bytes({0x8F, 0, last_pack - 2, 0, 0, first, last, 0, titles, performers, 0, 0, 0, 0, 0, 0}),
        bytes({0x8F, 1, last_pack - 1, 0, 0, 0, 0, 0, 0, 0, 0, 3, last_pack, 0, 0, 0}),
        bytes({0x8F, 2, last_pack, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0})};
}

std::vector<std::string> with(std::vector<std::string> packs, std::vector<std::string> more) {
    packs.insert(packs.end(), more.begin(), more.end());
    return packs;
}

TEST(CdText, PacksAsTheLeadInCarriesThem) {
    const std::vector<Row> rows = {
        {"disc and one track in one pack", text_of("AB", {"C"}),
         with({bytes({0x80, 0, 0, 0, 'A', 'B', 0, 'C', 0, 0, 0, 0, 0, 0, 0, 0})},
              size_packs(1, 1, 1, 0, 3))},
        // The second pack starts inside the disc's title (position 12) and
        // gives its track: 0.
        {"a string over three packs", text_of("ABCDEFGHIJKLMN", {"XYZ"}),
         with({bytes({0x80, 0, 0, 0, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L'}),
               bytes({0x80, 0, 1, 12, 'M', 'N', 0, 'X', 'Y', 'Z', 0, 0, 0, 0, 0, 0})},
              size_packs(1, 1, 2, 0, 4))},
        // A pack that starts with track 2's string says track 2; each kind
        // starts a pack of its own; a track with no string has its zero byte.
        {"two kinds, two tracks", text_of("D", {"", "ABCDEFGHIJ"}, "P"),
         with({bytes({0x80, 0, 0, 0, 'D', 0, 0, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'}),
               bytes({0x80, 2, 1, 9, 'J', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
               bytes({0x81, 0, 2, 0, 'P', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
              size_packs(1, 2, 2, 1, 5))},
    };
    for (const Row& row : rows) {
        std::vector<std::uint8_t> packs = cd::encode_cd_text(row.text);
        ASSERT_EQ(packs.size(), row.packs.size() * cd::kTextPackSize) << row.name;
        for (std::size_t n = 0; n < row.packs.size(); ++n) {
            const std::uint8_t* pack = packs.data() + n * cd::kTextPackSize;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(pack), 16), row.packs[n])
                << row.name << ", pack " << n;
            std::uint16_t crc = bitwise_crc(pack, 16);
            EXPECT_EQ(pack[16] << 8 | pack[17], crc) << row.name << ", pack " << n;
        }
    }
}

TEST(CdText, NoneWhereNothingOrTooMuch) {
    EXPECT_TRUE(cd::encode_cd_text(text_of("", {"", ""})).empty());
    // 99 titles of 160 characters: far more than 256 packs.
    EXPECT_TRUE(cd::encode_cd_text(text_of("", std::vector<std::string>(99, std::string(160, 'x'))))
                    .empty());
}

}  // namespace
