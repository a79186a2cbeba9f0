#include "common/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Captures what a helper writes to a stream.
template <typename Write>
std::string written(Write write) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&data, &size);
    write(stream);
    std::fclose(stream);
    std::string text(data, size);
    std::free(data);
    return text;
}

TEST(Console, ErrLine) {
    EXPECT_EQ(
        written([](std::FILE* f) { cdkit::err_line(f, cdkit::Bell::yes, ": open file %s", "x"); }),
        "-ERR: open file x\a\n");
    EXPECT_EQ(written([](std::FILE* f) { cdkit::err_line(f, cdkit::Bell::no, ":"); }), "-ERR:\n");
}

TEST(Console, HexBytes) {
    const std::uint8_t bytes[] = {0x00, 0x0A, 0xFF, 0x5c};
    EXPECT_EQ(written([&](std::FILE* f) { cdkit::print_hex_bytes(f, bytes, sizeof bytes); }),
              "00 0A FF 5C ");
    EXPECT_EQ(written([&](std::FILE* f) { cdkit::print_hex_bytes(f, bytes, 0); }), "");
}

}  // namespace
