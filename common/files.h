// Files for programs that copy through a buffer of their own.
#pragma once

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace cdkit {

// Opens a stream without a stream buffer: the caller's buffer holds a whole
// chunk already, and a second buffer would only copy every byte once more and
// split the reads and writes.
inline std::FILE* open_unbuffered(const char* path, const char* mode) {
    std::FILE* file = std::fopen(path, mode);
    if (file) std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

// Whether the two paths name one file (same device and inode, so hard links
// and symlinks count): what a program checks before it creates or truncates
// an output that could be its own input. False when either does not exist.
inline bool same_file(const char* a, const char* b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace cdkit
