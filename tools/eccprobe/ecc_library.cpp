#include "tools/eccprobe/ecc_library.h"

namespace eccprobe {

bool load_ecc_library(platform::Platform& platform, EccLibrary& library) {
    platform::Library handle = platform.load_library(kEccLibraryName);
    if (handle == nullptr) return false;
    void* check = platform.find_entry(handle, "CheckECCAndEDC_Mode1");
    void* regenerate = platform.find_entry(handle, "ReGenECCAndEDC_Mode1");
    if (check == nullptr || regenerate == nullptr) return false;
    library.check = reinterpret_cast<CheckFunction>(check);
    library.regenerate = reinterpret_cast<RegenerateFunction>(regenerate);
    return true;
}

}  // namespace eccprobe
