// A file read at given offsets. Each read names its own position, so readers
// of one file never move a position that another relies on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class FileReader {
  public:
    virtual ~FileReader() = default;
    // Exactly `length` bytes from `offset`; false when fewer are there.
    virtual bool read_at(std::int64_t offset, void* buffer, std::size_t length) const = 0;
    // The file's size in bytes when it was opened.
    virtual std::int64_t size() const = 0;
};

// An existing regular file opened for reading; nullptr when it does not open.
std::unique_ptr<FileReader> open_file_reader(const std::string& path);

}  // namespace platform
