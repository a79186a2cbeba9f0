// The files an image drive reads, reached through one interface: the
// system's own, or files kept in memory, so that whoever opens images says
// where they come from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_reader.h"

namespace platform {

enum class FileKind {
    none,  // nothing there, or it cannot be examined
    regular,
    directory,
    other,  // a device, a pipe, ...
};

struct FileStatus {
    FileKind kind = FileKind::none;
    std::int64_t size = 0;  // of a regular file
    // When it was last written, in the system's own units: only for telling
    // whether a file changed.
    std::int64_t modified = 0;
    std::string error;  // with FileKind::none: why, in the system's words
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;
    // A regular file opened for reading; nullptr when `path` is none or does
    // not open.
    virtual std::unique_ptr<FileReader> open(const std::string& path) const = 0;
    // What stands at `path`, links followed.
    virtual FileStatus status(const std::string& path) const = 0;
    // The names of the entries of `folder`; none when it cannot be read.
    virtual std::vector<std::string> entries(const std::string& folder) const = 0;
    // `path` made absolute, with links followed as far as it exists and "."
    // and ".." taken out; "" when that fails.
    virtual std::string canonical(const std::string& path) const = 0;
};

// The files of this system, one for the process.
const FileSystem& os_files();

}  // namespace platform
