// codemul: a toy error-correcting code whose codeword of n is n * 23 in 16 bits.
// "+N" encodes N; any other argument is decoded to the nearest of the codewords
// of 0 to 15.
#include <array>
#include <cstdint>
#include <cstdio>

#include "common/console.h"
#include "common/numbers.h"

namespace {

constexpr std::uint32_t kMultiplier = 23;
constexpr int kCodeBits = 16;
constexpr int kCodewords = 16;
constexpr int kNoDistanceYet = 999;

using BitString = std::array<char, kCodeBits + 1>;

BitString bit_string(std::uint32_t value) {
    BitString bits{};
    for (int i = 0; i < kCodeBits; ++i) {
        bits[i] = static_cast<char>('0' + ((value >> (kCodeBits - 1 - i)) & 1u));
    }
    return bits;
}

void print_bits(std::uint32_t value) {
    for (int bit = kCodeBits - 1; bit >= 0; --bit) std::printf("%x", (value >> bit) & 1u);
}

std::uint32_t codeword_of(std::uint32_t n) {
    return n * kMultiplier;
}

// Positions where the input has no character, or any character but the
// row's, count as differences.
int distance(const char* input, const BitString& row) {
    int differences = 0;
    bool ended = false;
    for (int k = 0; k < kCodeBits; ++k) {
        if (!ended && input[k] == '\0') ended = true;
        if (ended || input[k] != row[k]) ++differences;
    }
    return differences;
}

int print_usage() {
    std::fputs("USAGE:\ncodemul.exe +NUM (for encoder)\ncodemul.exe bit_string (for decoder)\n",
               stdout);
    std::fputs("for example:\ncodemul.exe +12\ncodemul.exe 000000001101001\n", stdout);
    return -1;
}

int encode(const char* argument) {
    std::int32_t n = cdkit::read_decimal_wrapping(argument);
    std::printf("%d * %d ==", n, static_cast<int>(kMultiplier));
    print_bits(codeword_of(static_cast<std::uint32_t>(n)));
    std::printf("\n");
    return 0;
}

int decode(const char* input) {
    std::array<BitString, kCodewords> table;
    for (int j = 0; j < kCodewords; ++j) table[j] = bit_string(codeword_of(j));

    for (const BitString& row : table) std::printf("%s\n", row.data());
    std::printf("%s\n", input);

    int best_distance = kNoDistanceYet;
    int choice = 0;
    for (int j = 0; j < kCodewords; ++j) {
        int d = distance(input, table[j]);
        std::printf("%d:", j);
        print_bits(codeword_of(j));
        std::printf("(%d)\n", d);
        if (d < best_distance) {
            best_distance = d;
            choice = j;
        }
    }
    std::printf("recorver: %d\n", choice);
    return 0;
}

int run(int argc, char** argv) {
    if (argc < 2) return print_usage();
    if (argv[1][0] == '+') return encode(argv[1]);
    return decode(argv[1]);
}

}  // namespace

int main(int argc, char** argv) {
    int status = run(argc, argv);
    // A full disk or a closed pipe shows only when the output leaves the buffer.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        cdkit::err_line(stderr, cdkit::Bell::yes, ": output write error");
        return -1;
    }
    return status;
}
