// Stands in for the ECC library in eccprobe's tests. Each entry point
// appends a line to "ecc_calls.log" in the current directory, marks the
// buffer when it may change it, and returns what the environment scripts:
// SCRIPTED_CHECK (flag 0), SCRIPTED_REPAIR (flag 1), SCRIPTED_REGEN; 1 when
// unset. Built without the regeneration entry point as well, for a library
// that lacks one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::int32_t scripted(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? static_cast<std::int32_t>(std::atoi(value)) : 1;
}

void log_call(const char* line) {
    if (std::FILE* log = std::fopen("ecc_calls.log", "ab")) {
        std::fputs(line, log);
        std::fclose(log);
    }
}

// What a repair did to the buffer shows in the dump and in the written file.
void mark(std::uint8_t* buffer, const char* text) {
    std::memcpy(buffer + 16, text, std::strlen(text));
}

}  // namespace

extern "C" std::int32_t CheckECCAndEDC_Mode1(std::uint8_t* buffer, std::int32_t flag) {
    if (flag == 0) {
        log_call("check 0\n");
        return scripted("SCRIPTED_CHECK");
    }
    log_call("check 1\n");
    mark(buffer, "REPAIRED");
    return scripted("SCRIPTED_REPAIR");
}

#ifndef SCRIPTED_WITHOUT_REGENERATION
extern "C" std::int32_t ReGenECCAndEDC_Mode1(std::uint8_t* buffer) {
    log_call("regenerate\n");
    mark(buffer, "REGENERATED");
    return scripted("SCRIPTED_REGEN");
}
#endif
