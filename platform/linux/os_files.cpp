// The system's files: one stat for what a path is, so that a caller asking
// whether a file changed costs a single call.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/file_system.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

class OsFiles final : public FileSystem {
  public:
    std::unique_ptr<FileReader> open(const std::string& path) const override {
        return open_file_reader(path);
    }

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

    std::vector<std::string> entries(const std::string& folder) const override {
        std::vector<std::string> names;
        std::error_code ec;
        // Stepped with error codes: a folder that cannot be read ends the
        // list instead of throwing.
        for (fs::directory_iterator entry(folder, ec); !ec && entry != fs::directory_iterator();
             entry.increment(ec))
            names.push_back(entry->path().filename().string());
        return names;
    }

    std::string canonical(const std::string& path) const override {
        std::error_code ec;
        fs::path found = fs::weakly_canonical(path, ec);
        return ec ? std::string() : found.string();
    }
};

}  // namespace

const FileSystem& os_files() {
    static const OsFiles files;
    return files;
}

}  // namespace platform
