// The harness's files and folders, in standard C++ only, so that the suites
// built for Windows use them too.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "tests/harness/process.h"

namespace fs = std::filesystem;

namespace harness {

std::string bin_dir() {
    return CDKIT_BIN_DIR;
}

std::string shared_dir() {
    return CDKIT_SHARED_DIR;
}

std::string fixtures_dir() {
    std::string dir = shared_dir() + "/fixtures";
    return fs::is_directory(dir) ? dir : std::string();
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    fs::path parent = base && *base ? fs::path(base) : fs::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = parent / ("cdkit-test-" + std::to_string(random() % 1000000000));
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            path_ = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory in " + parent.string());
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace harness
