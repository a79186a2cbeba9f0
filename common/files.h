// Files for programs that copy through a buffer of their own.
#pragma once

#include <cstdio>

namespace cdkit {

// Opens a stream without a stream buffer: the caller's buffer holds a whole
// chunk already, and a second buffer would only copy every byte once more and
// split the reads and writes.
inline std::FILE* open_unbuffered(const char* path, const char* mode) {
    std::FILE* file = std::fopen(path, mode);
    if (file) std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

}  // namespace cdkit
