// keypeel: removes (or applies) a repeating-key exclusive-or. Every byte of the
// input meets the key byte at its offset modulo the key length, and the result
// goes to "decrypt.dat" in the current directory.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "common/console.h"
#include "common/files.h"
#include "common/numbers.h"
#include "tools/keypeel/repeated_key.h"

namespace {

constexpr int kDone = 0;
constexpr int kFailure = -1;

// 128 KiB reads line up with how the page cache holds a file: on our Linux
// machines 100 KiB reads and writes take a fifth longer for the same bytes.
constexpr std::size_t kBufferSize = 131072;
constexpr char kOutputName[] = "decrypt.dat";

int print_usage() {
    std::fputs("USAGE: keypeel.exe file_name AA BB CC DD EE...\n", stderr);
    return kDone;
}

int fail(const char* message) {
    cdkit::err_line(stderr, cdkit::Bell::yes, "%s", message);
    return kFailure;
}

// The key, or nothing when a value is refused (the refusal is printed). Any
// value up to 255 is taken, negative ones included, by its low eight bits.
std::optional<std::vector<std::uint8_t>> build_key(char** texts, int count) {
    std::vector<std::uint8_t> key;
    for (int i = 0; i < count; ++i) {
        std::int32_t value = cdkit::read_hex_clamping(texts[i]);
        if (value > 0xFF) {
            cdkit::err_line(stderr, cdkit::Bell::yes, ": val %x  not a byte",
                            static_cast<unsigned>(value));
            return std::nullopt;
        }
        key.push_back(static_cast<std::uint8_t>(value));
    }
    return key;
}

void print_key(const std::vector<std::uint8_t>& key) {
    std::fputs("build a key:", stdout);
    for (std::uint8_t byte : key) {
        char digits[2];
        cdkit::put_hex_byte(digits, byte);
        std::fwrite(digits, 1, sizeof digits, stdout);
    }
    std::fputs("\n", stdout);
}

int peel(std::FILE* in, std::FILE* out, const std::vector<std::uint8_t>& key) {
    alignas(4096) static std::uint8_t buffer[kBufferSize];
    // The key carries its position from chunk to chunk, so a chunk is the
    // whole buffer whatever the key's length.
    keypeel::RepeatedKey repeated(key);
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, kBufferSize, in)) > 0) {
        repeated.apply(buffer, got);
        if (std::fwrite(buffer, 1, got, out) != got) return fail(": file write error");
    }
    if (std::ferror(in)) return fail(": file read error");
    // Some file systems report a lost write only when the file is closed.
    if (std::fclose(out) != 0) return fail(": file write error");
    return kDone;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return print_usage();
    std::optional<std::vector<std::uint8_t>> key = build_key(argv + 2, argc - 2);
    if (!key) return kFailure;
    print_key(*key);

    // The input first: a mistyped name must not empty an existing output file.
    std::FILE* in = cdkit::open_unbuffered(argv[1], "rb");
    if (!in) return fail(": file open error");
    if (cdkit::same_file(argv[1], kOutputName)) {
        std::fclose(in);
        return fail(": decrypt.dat is the input file");
    }
    std::FILE* out = cdkit::open_unbuffered(kOutputName, "wb");
    if (!out) return fail(": file open error");
    return peel(in, out, *key);
}
