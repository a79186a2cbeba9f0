#include "tests/harness/in_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace harness {

namespace {

// Points one standard descriptor at a temporary file until destroyed.
class Redirect {
  public:
    Redirect(std::FILE* stream, int fd) : stream_(stream), fd_(fd) {
        std::fflush(stream_);
        capture_ = std::tmpfile();
        saved_ = dup(fd_);
        if (capture_ == nullptr || saved_ < 0 || dup2(fileno(capture_), fd_) < 0) {
            throw std::runtime_error("cannot capture a standard stream");
        }
    }
    ~Redirect() {
        restore();
        if (capture_) std::fclose(capture_);
    }

    std::string finish() {
        restore();
        std::string text;
        std::rewind(capture_);
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, capture_)) > 0) text.append(buffer, n);
        return text;
    }

  private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stream_);
        dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
    }

    std::FILE* stream_;
    int fd_;
    std::FILE* capture_ = nullptr;
    int saved_ = -1;
};

class ChangeDirectory {
  public:
    explicit ChangeDirectory(const std::string& dir) : previous_(fs::current_path()) {
        fs::current_path(dir);
    }
    ~ChangeDirectory() {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
    }

  private:
    fs::path previous_;
};

}  // namespace

InProcessRun run_main(const std::string& program, const MainFunction& main,
                      const InProcessOptions& options) {
    TempDir dir;
    for (const auto& [name, bytes] : options.files) write_file(dir.path() + "/" + name, bytes);
    if (options.prepare) options.prepare(dir.path());

    std::vector<std::string> words{program};
    words.insert(words.end(), options.args.begin(), options.args.end());
    std::vector<std::vector<char>> storage;
    std::vector<char*> argv;
    for (const std::string& word : words) {
        storage.emplace_back(word.begin(), word.end());
        storage.back().push_back('\0');
    }
    for (auto& word : storage) argv.push_back(word.data());
    argv.push_back(nullptr);

    InProcessRun result;
    {
        ChangeDirectory into(dir.path());
        Redirect out(stdout, STDOUT_FILENO);
        Redirect err(stderr, STDERR_FILENO);
        result.status = main(static_cast<int>(words.size()), argv.data());
        result.err = err.finish();
        result.out = out.finish();
    }
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.is_regular_file()) {
            result.files[entry.path().filename().string()] = read_file(entry.path().string());
        }
    }
    return result;
}

}  // namespace harness
