// Files kept in memory, for tests and fuzz targets that serve an image
// without a disk: a map of path to bytes, each folder implied by the paths
// in it. Paths are taken with either slash and without "." or "..", so
// "dir/./disc.bin" and "dir/disc.bin" name one file; a relative path counts
// from the root.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace platform {

class MemoryFiles final : public FileSystem {
  public:
    // Puts (or replaces) the file at `path`; each put counts as a later write.
    void put(const std::string& path, std::string bytes);
    void remove(const std::string& path);

    std::unique_ptr<FileReader> open(const std::string& path) const override;
    FileStatus status(const std::string& path) const override;
    std::vector<std::string> entries(const std::string& folder) const override;
    std::string canonical(const std::string& path) const override;

  private:
    struct Stored {
        // Shared with the readers opened on it: a reader keeps the bytes it
        // opened, as an open file of the system's does once replaced.
        std::shared_ptr<const std::string> bytes;
        std::int64_t written = 0;
    };
    std::map<std::string, Stored> files_;  // by canonical path
    std::int64_t writes_ = 0;
};

}  // namespace platform
