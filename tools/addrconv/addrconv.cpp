// addrconv: converts a CD position between M:S:F and LBA.
#include <cstdio>

#include "cd/address.h"
#include "common/console.h"
#include "common/numbers.h"

namespace {

enum Status { kUsage = 0, kMsfToLba = 1, kLbaToMsf = 2 };

int print_usage() {
    std::fputs("USAGE:\n", stderr);
    std::fputs("\taddrconv.exe M S F for M:S:F --> LBA\n", stderr);
    std::fputs("\taddrconv.exe LBA   for LBA   --> M:S:F\n", stderr);
    return kUsage;
}

int convert_msf_to_lba(const char* m_text, const char* s_text, const char* f_text) {
    std::int32_t m = cdkit::read_decimal_wrapping(m_text);
    std::int32_t s = cdkit::read_decimal_wrapping(s_text);
    std::int32_t f = cdkit::read_decimal_wrapping(f_text);
    std::printf("%02d:%02d:%02d --LBA --> %d\n", m, s, f, cd::msf_to_lba(m, s, f));
    return kMsfToLba;
}

int convert_lba_to_msf(const char* lba_text) {
    std::int32_t lba = cdkit::read_decimal_wrapping(lba_text);
    cd::Msf msf = cd::lba_to_msf(lba);
    std::printf("%d  ---M:S:F--> %02d %02d %02d\n", lba, msf.m, msf.s, msf.f);
    return kLbaToMsf;
}

int convert(int argc, char** argv) {
    if (argc == 4) return convert_msf_to_lba(argv[1], argv[2], argv[3]);
    if (argc == 2) return convert_lba_to_msf(argv[1]);
    return print_usage();
}

}  // namespace

int main(int argc, char** argv) {
    int status = convert(argc, argv);
    // A full disk or a closed pipe shows only when the line leaves the buffer.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        cdkit::err_line(stderr, cdkit::Bell::yes, ": output write error");
        return -1;
    }
    return status;
}
