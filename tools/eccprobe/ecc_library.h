// The outside library that checks, repairs and regenerates Mode 1 sectors,
// as eccprobe binds it by name at run time.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace eccprobe {

inline constexpr char kEccLibraryName[] = "ElbyECC.dll";

// flag 0 checks; flag 1 checks and repairs in place. 1 means good.
using CheckFunction = std::int32_t (*)(std::uint8_t* buffer, std::int32_t flag);
// Recomputes EDC and ECC in place; 1 means done.
using RegenerateFunction = std::int32_t (*)(std::uint8_t* buffer);

struct EccLibrary {
    CheckFunction check = nullptr;            // "CheckECCAndEDC_Mode1"
    RegenerateFunction regenerate = nullptr;  // "ReGenECCAndEDC_Mode1"
};

// Loads the library and finds both entry points; false when either fails,
// as a library without its entry points is of no use. The library stays
// loaded until the process ends.
bool load_ecc_library(platform::Platform& platform, EccLibrary& library);

}  // namespace eccprobe
