// Offsets past 4 GiB, which a test could reach through the program only by
// listing a 4 GiB file.
#include "tools/hexlist/hex_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string list(hexlist::Listing& listing, const std::string& bytes) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);
    {
        cdkit::BlockWriter out(stream, 4096);
        hexlist::list_bytes(listing, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                            bytes.size(), out);
        EXPECT_TRUE(out.finish());
    }
    std::fclose(stream);
    std::string result(text, size);
    std::free(text);
    return result;
}

TEST(HexLines, OffsetsKeepCountingPastFourGiB) {
    hexlist::Listing listing{0xFFFFFFE8, 0};
    EXPECT_EQ(list(listing, std::string(12 * 3 + 1, 'A')),
              "FFFFFFE8:  41 41 41 41 41 41 41 41 41 41 41 41\n"
              "FFFFFFF4:  41 41 41 41 41 41 41 41 41 41 41 41\n"
              "100000000:  41 41 41 41 41 41 41 41 41 41 41 41\n"
              "10000000C:  41");
    EXPECT_EQ(listing.line_offset, 0x10000000Cu);
    EXPECT_EQ(listing.column, 1u);
}

TEST(HexLines, LineGoesOnAcrossPieces) {
    hexlist::Listing listing;
    std::string text = list(listing, "ABCDE");
    text += list(listing, "FGHIJKLMN");
    EXPECT_EQ(text, "00000000:  41 42 43 44 45 46 47 48 49 4A 4B 4C\n0000000C:  4D 4E");
}

TEST(HexLines, WidestOffset) {
    hexlist::Listing listing{0xFFFFFFFFFFFFFFF0u, 0};
    EXPECT_EQ(list(listing, "A"), "FFFFFFFFFFFFFFF0:  41");
}

}  // namespace
