// The system's files: one stat for what a path is, so that a caller asking
// whether a file changed costs a single call.
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "platform/system_files.h"

namespace platform {

namespace {

class OsFiles final : public SystemFiles {
  public:
    FileStatus status(const std::string& path) const override {
        FileStatus status;
        struct stat found;
        if (::stat(path.c_str(), &found) != 0) {
            status.error = std::error_code(errno, std::generic_category()).message();
            return status;
        }
        status.kind = S_ISREG(found.st_mode)   ? FileKind::regular
                      : S_ISDIR(found.st_mode) ? FileKind::directory
                                               : FileKind::other;
        status.size = static_cast<std::int64_t>(found.st_size);
        status.modified =
            static_cast<std::int64_t>(found.st_mtim.tv_sec) * 1000000000 + found.st_mtim.tv_nsec;
        return status;
    }
};

}  // namespace

const FileSystem& os_files() {
    static const OsFiles files;
    return files;
}

}  // namespace platform
