#include "platform/system_files.h"

#include <filesystem>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

std::unique_ptr<FileReader> SystemFiles::open(const std::string& path) const {
    return open_file_reader(path);
}

std::vector<std::string> SystemFiles::entries(const std::string& folder) const {
    std::vector<std::string> names;
    std::error_code ec;
    // Stepped with error codes: a folder that cannot be read ends the list
    // instead of throwing.
    for (fs::directory_iterator entry(folder, ec); !ec && entry != fs::directory_iterator();
         entry.increment(ec))
        names.push_back(entry->path().filename().string());
    return names;
}

std::string SystemFiles::canonical(const std::string& path) const {
    std::error_code ec;
    fs::path found = fs::weakly_canonical(path, ec);
    return ec ? std::string() : found.string();
}

}  // namespace platform
