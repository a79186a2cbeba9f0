#include "common/paths.h"

#include <algorithm>
#include <filesystem>

namespace cdkit {

namespace fs = std::filesystem;

std::string parent_folder(const std::string& path) {
    return fs::path(path).parent_path().string();
}

std::string file_name(const std::string& path) {
    return fs::path(path).filename().string();
}

std::string extension_of(const std::string& path) {
    return fs::path(path).extension().string();
}

std::string with_extension(const std::string& path, const std::string& extension) {
    return fs::path(path).replace_extension(extension).string();
}

std::string join_path(const std::string& folder, const std::string& name) {
    return (fs::path(folder) / name).string();
}

bool path_within(const std::string& folder, const std::string& path) {
    fs::path base(folder);
    fs::path target(path);
    auto mismatch = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
    return mismatch.first == base.end();
}

}  // namespace cdkit
