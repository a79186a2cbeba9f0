// The system's files, through the standard library's view of them.
#include <filesystem>
#include <system_error>

#include "platform/system_files.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

class OsFiles final : public SystemFiles {
  public:
    FileStatus status(const std::string& path) const override {
        FileStatus status;
        std::error_code ec;
        fs::file_status found = fs::status(path, ec);
        if (ec || !fs::exists(found)) {
            status.error =
                (ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory)).message();
            return status;
        }
        if (fs::is_regular_file(found)) {
            status.kind = FileKind::regular;
            std::uintmax_t size = fs::file_size(path, ec);
            status.size = ec ? 0 : static_cast<std::int64_t>(size);
        } else {
            status.kind = fs::is_directory(found) ? FileKind::directory : FileKind::other;
        }
        fs::file_time_type written = fs::last_write_time(path, ec);
        status.modified = ec ? 0 : static_cast<std::int64_t>(written.time_since_epoch().count());
        return status;
    }
};

}  // namespace

const FileSystem& os_files() {
    static const OsFiles files;
    return files;
}

}  // namespace platform
