#include "platform/memory_files.h"

#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

namespace platform {

namespace {

class MemoryReader final : public FileReader {
  public:
    explicit MemoryReader(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}

    bool read_at(std::int64_t offset, void* buffer, std::size_t length) const override {
        if (offset < 0 || offset > size() || length > static_cast<std::size_t>(size() - offset))
            return false;
        std::memcpy(buffer, bytes_->data() + offset, length);
        return true;
    }
    std::int64_t size() const override { return static_cast<std::int64_t>(bytes_->size()); }

  private:
    std::shared_ptr<const std::string> bytes_;
};

// "/a/b" for "a/b", "/a/./b", "\a\c\..\b" and "a/b/": the one spelling a
// path is kept under.
std::string key_of(const std::string& path) {
    std::string slashed = path;
    for (char& c : slashed)
        if (c == '\\') c = '/';
    std::string key = (std::filesystem::path("/") / slashed).lexically_normal().generic_string();
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

// Where the entries of folder `key` start among the keys: "/a/" for "/a".
std::string prefix_of(const std::string& key) {
    return key == "/" ? key : key + "/";
}

}  // namespace

void MemoryFiles::put(const std::string& path, std::string bytes) {
    files_[key_of(path)] = {std::make_shared<const std::string>(std::move(bytes)), ++writes_};
}

void MemoryFiles::remove(const std::string& path) {
    files_.erase(key_of(path));
}

std::unique_ptr<FileReader> MemoryFiles::open(const std::string& path) const {
    auto found = files_.find(key_of(path));
    if (found == files_.end()) return nullptr;
    return std::make_unique<MemoryReader>(found->second.bytes);
}

FileStatus MemoryFiles::status(const std::string& path) const {
    FileStatus status;
    std::string key = key_of(path);
    auto found = files_.find(key);
    if (found != files_.end()) {
        status.kind = FileKind::regular;
        status.size = static_cast<std::int64_t>(found->second.bytes->size());
        status.modified = found->second.written;
        return status;
    }
    std::string prefix = prefix_of(key);
    auto after = files_.lower_bound(prefix);
    if (key == "/" || (after != files_.end() && after->first.starts_with(prefix))) {
        status.kind = FileKind::directory;
        return status;
    }
    status.error = std::make_error_code(std::errc::no_such_file_or_directory).message();
    return status;
}

std::vector<std::string> MemoryFiles::entries(const std::string& folder) const {
    std::string prefix = prefix_of(key_of(folder));
    std::set<std::string> names;
    for (auto it = files_.lower_bound(prefix); it != files_.end() && it->first.starts_with(prefix);
         ++it) {
        std::string rest = it->first.substr(prefix.size());
        names.insert(rest.substr(0, rest.find('/')));
    }
    return {names.begin(), names.end()};
}

std::string MemoryFiles::canonical(const std::string& path) const {
    return key_of(path);
}

}  // namespace platform
