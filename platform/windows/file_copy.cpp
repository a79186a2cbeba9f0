// Windows copies whole files (CopyFileEx), never a range between two open
// streams' positions: every copy goes through the caller's own buffer.
#include "platform/file_copy.h"

namespace platform {

std::size_t copy_in_system(std::FILE*, std::FILE*, std::size_t) {
    return 0;
}

}  // namespace platform
