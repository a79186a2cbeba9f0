// Positioned reads: each ReadFile names its offset in an OVERLAPPED record,
// so the handle's own file pointer is never relied on.
#include "platform/file_reader.h"

#include "platform/windows/win32.h"

namespace platform {

namespace {

class PositionedFile final : public FileReader {
  public:
    PositionedFile(HANDLE handle, std::int64_t size) : handle_(handle), size_(size) {}
    ~PositionedFile() override { CloseHandle(handle_); }
    PositionedFile(const PositionedFile&) = delete;
    PositionedFile& operator=(const PositionedFile&) = delete;

    bool read_at(std::int64_t offset, void* buffer, std::size_t length) const override {
        if (offset < 0) return false;
        auto* bytes = static_cast<char*>(buffer);
        std::size_t total = 0;
        while (total < length) {
            std::uint64_t at = static_cast<std::uint64_t>(offset) + total;
            OVERLAPPED where{};
            where.Offset = static_cast<DWORD>(at);
            where.OffsetHigh = static_cast<DWORD>(at >> 32);
            constexpr std::size_t kMostAtOnce = 1u << 30;
            DWORD want =
                static_cast<DWORD>(length - total < kMostAtOnce ? length - total : kMostAtOnce);
            DWORD count = 0;
            if (!ReadFile(handle_, bytes + total, want, &count, &where) || count == 0) {
                return false;
            }
            total += count;
        }
        return true;
    }
    std::int64_t size() const override { return size_; }

  private:
    HANDLE handle_;
    std::int64_t size_;
};

}  // namespace

std::unique_ptr<FileReader> open_file_reader(const std::string& path) {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER size;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
        CloseHandle(handle);
        return nullptr;
    }
    return std::make_unique<PositionedFile>(handle, size.QuadPart);
}

}  // namespace platform
