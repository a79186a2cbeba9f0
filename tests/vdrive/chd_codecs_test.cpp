// The CD codecs' framing of a hunk, with hunks made here by libzstd (chdman
// 0.251 writes no cdzs): the ECC bitmap, the base length, the sectors and the
// subchannel compressed apart, and the sync and parity a set bit asks to be
// put back.
#include <gtest/gtest.h>
#include <zstd.h>

#include <cstring>
#include <ostream>
#include <string>

#include "ecc/mode1.h"
#include "ecc/parity.h"
#include "tests/vdrive/test_images.h"
#include "vdrive/chd/chd.h"

namespace {

constexpr std::size_t kRaw = 2352;
constexpr std::size_t kSub = 96;
constexpr std::uint32_t kFrames = 8;
constexpr std::uint32_t kHunkBytes = kFrames * vdrive::chd::kFrameBytes;

std::string zstd(const std::string& bytes) {
    std::string out(ZSTD_compressBound(bytes.size()), '\0');
    std::size_t n = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3);
    EXPECT_FALSE(ZSTD_isError(n));
    out.resize(n);
    return out;
}

// Frame f: Mode 1 sectors with their EDC and ECC for 0 to 3 (2 with a
// wrong EDC that its parity covers: a compressor checks the parity alone, so
// a reader must not make the EDC anew), audio-like bytes for 4 to 7.
std::string sector(std::uint32_t f) {
    std::string s = vdrive_test::raw_sector(static_cast<std::int32_t>(f));
    auto* bytes = reinterpret_cast<std::uint8_t*>(s.data());
    if (f < 4) {
        ecc::regenerate_mode1(bytes);
        if (f == 2) {
            bytes[cd::kEdcOffset] ^= 0xFF;
            ecc::compute_p_parity(bytes, bytes + cd::kPParityOffset);
            ecc::compute_q_parity(bytes, bytes + cd::kQParityOffset);
        }
    } else {
        for (std::size_t i = 0; i < kRaw; ++i) s[i] = static_cast<char>(f * 31 + i * 3);
    }
    return s;
}

std::string hunk() {
    std::string whole;
    std::string blocks = vdrive_test::make_sub_file(kFrames);
    for (std::uint32_t f = 0; f < kFrames; ++f) whole += sector(f) + blocks.substr(f * kSub, kSub);
    return whole;
}

// The sectors as a compressor gives them to the codec: with each frame whose
// bit is set in `bitmap` stripped of its sync and P/Q parity.
std::string sectors(std::uint8_t bitmap, std::uint32_t frames = kFrames) {
    std::string out;
    for (std::uint32_t f = 0; f < frames; ++f) {
        std::string s = sector(f);
        if (bitmap >> f & 1) {
            std::memset(s.data(), 0, 12);
            std::memset(s.data() + 2076, 0, 276);
        }
        out += s;
    }
    return out;
}

std::string subchannel() {
    return vdrive_test::make_sub_file(kFrames);
}

std::string cdzs(std::uint8_t bitmap, const std::string& base, const std::string& sub,
                 std::size_t length_field) {
    std::string out(1, static_cast<char>(bitmap));
    out += static_cast<char>(length_field >> 8);
    out += static_cast<char>(length_field);
    return out + base + sub;
}

struct Row {
    const char* name;
    std::string packed;
    std::string why;  // "" when it decodes to hunk()
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

Row good(const char* name, std::uint8_t bitmap) {
    std::string base = zstd(sectors(bitmap));
    return {name, cdzs(bitmap, base, zstd(subchannel()), base.size()), ""};
}

std::vector<Row> rows() {
    std::string base = zstd(sectors(0));
    std::string sub = zstd(subchannel());
    return {
        good("plain", 0x00),
        // Frames 0 to 3 regain their sync and parity; 4 to 7 hold none.
        good("ecc_bitmap_mode1_frames", 0x0F),
        {"base_length_past_the_end", cdzs(0, base, sub, base.size() + sub.size() + 1),
         "hunk gives its sectors more bytes than it has"},
        {"sectors_a_frame_short", cdzs(0, zstd(sectors(0, 7)), sub, zstd(sectors(0, 7)).size()),
         "zstd gives 16464 bytes, not 18816"},
        {"no_subchannel", cdzs(0, base, "", base.size()), "zstd gives 0 bytes, not 768"},
        {"shorter_than_its_header", std::string(2, '\0'), "hunk is shorter than its own header"},
    };
}

class CdzsHunk : public testing::TestWithParam<Row> {};

TEST_P(CdzsHunk, DecodesOrSaysWhy) {
    const Row& row = GetParam();
    std::string out(kHunkBytes, '\0');
    std::string why;
    bool ok = vdrive::chd::decode_cd_hunk(
        vdrive::chd::tag("cdzs"), reinterpret_cast<const std::uint8_t*>(row.packed.data()),
        row.packed.size(), reinterpret_cast<std::uint8_t*>(out.data()), kHunkBytes, why);
    if (row.why.empty()) {
        ASSERT_TRUE(ok) << why;
        EXPECT_TRUE(out == hunk()) << "decoded bytes differ";
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(why, row.why);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, CdzsHunk, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
