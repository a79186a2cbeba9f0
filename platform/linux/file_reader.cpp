// Positioned reads with pread: the descriptor's own offset is never used.
#include "platform/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

class PreadFile final : public FileReader {
  public:
    PreadFile(int fd, std::int64_t size) : fd_(fd), size_(size) {}
    ~PreadFile() override { ::close(fd_); }
    PreadFile(const PreadFile&) = delete;
    PreadFile& operator=(const PreadFile&) = delete;

    bool read_at(std::int64_t offset, void* buffer, std::size_t length) const override {
        if (offset < 0) return false;
        auto* bytes = static_cast<char*>(buffer);
        std::size_t total = 0;
        while (total < length) {
            ssize_t n = ::pread(fd_, bytes + total, length - total,
                                static_cast<off_t>(offset + static_cast<std::int64_t>(total)));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            total += static_cast<std::size_t>(n);
        }
        return true;
    }
    std::int64_t size() const override { return size_; }

  private:
    int fd_;
    std::int64_t size_;
};

}  // namespace

std::unique_ptr<FileReader> open_file_reader(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PreadFile>(fd, static_cast<std::int64_t>(status.st_size));
}

}  // namespace platform
