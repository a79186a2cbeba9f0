// copy_file_range(2): the kernel copies between the two descriptors' file
// positions, sharing the blocks where the file system can.
#include "platform/file_copy.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

std::size_t copy_in_system(std::FILE* from, std::FILE* to, std::size_t length) {
    int in = fileno(from);
    int out = fileno(to);
    if (in < 0 || out < 0 || length == 0) return 0;
    for (;;) {
        ssize_t copied = copy_file_range(in, nullptr, out, nullptr, length, 0);
        if (copied < 0 && errno == EINTR) continue;
        // Refused (EINVAL, EXDEV, EBADF, ENOSYS, EOPNOTSUPP ...) or failed
        // (EIO, ENOSPC, EFBIG ...): left to the caller's reads and writes.
        return copied > 0 ? static_cast<std::size_t>(copied) : 0;
    }
}

}  // namespace platform
