// Copying bytes from one open file to another inside the operating system,
// where it offers that for the two files: the bytes never pass through the
// program, so there is no buffer to fill and empty.
#pragma once

#include <cstddef>
#include <cstdio>

namespace platform {

// Copies up to `length` bytes from the position of `from` to the position of
// `to`, moving both positions on by the count it returns. Both streams must
// be unbuffered (setvbuf with _IONBF), so that no byte waits in a stream's
// own buffer. A count below `length` is no failure: the input may end, or a
// file size limit stop the output, within it.
//
// 0 means that nothing was copied and both positions stand where they were:
// the system does not copy between these two files (a device or a pipe, two
// file systems, a system without such a copy), the copy failed, or the input
// is at its end. The caller then moves the rest through its own buffer,
// which also tells a failed read from a failed write.
std::size_t copy_in_system(std::FILE* from, std::FILE* to, std::size_t length);

}  // namespace platform
