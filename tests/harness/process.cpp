#include "tests/harness/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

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
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/cdkit-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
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

namespace {

struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        read_end = fds[0];
        write_end = fds[1];
    }
};

[[noreturn]] void exec_child(const std::string& dir, const std::string& program,
                             const RunOptions& options, const std::string& stdin_path,
                             const Pipe& out, const Pipe& err) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int in = open(stdin_path.empty() ? "/dev/null" : stdin_path.c_str(), O_RDONLY);
    if (in < 0) _exit(126);
    dup2(in, 0);
    dup2(out.write_end, 1);
    dup2(err.write_end, 2);
    for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : options.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

// Reads both pipes to their ends, so neither can fill and stall the child.
// Returns false when the time ran out first; the pipes are closed either way.
bool drain(int out_fd, int err_fd, std::string& out, std::string& err, int timeout_seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_count = 2;
    char buffer[65536];
    while (open_count > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        int ready = left.count() > 0 ? poll(fds, 2, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            for (pollfd& p : fds) {
                if (p.fd >= 0) close(p.fd);
            }
            return false;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    return true;
}

}  // namespace

Run run_in(const std::string& dir, const std::string& program, const RunOptions& options) {
    for (const auto& [name, bytes] : options.files) write_file(dir + "/" + name, bytes);

    std::set<std::string> copies;
    std::string executable =
        program.find('/') == std::string::npos ? bin_dir() + "/" + program : program;
    for (const std::string& name : options.beside) {
        fs::copy_file(bin_dir() + "/" + name, dir + "/" + name,
                      fs::copy_options::overwrite_existing);
        copies.insert(name);
        if (name == program) executable = dir + "/" + name;
    }
    for (const std::string& path : options.beside_paths) {
        std::string name = fs::path(path).filename().string();
        fs::copy_file(path, dir + "/" + name, fs::copy_options::overwrite_existing);
        copies.insert(name);
    }

    std::string stdin_path;
    if (!options.stdin_data.empty()) {
        stdin_path = dir + "/.stdin";
        write_file(stdin_path, options.stdin_data);
        copies.insert(".stdin");
    }

    Pipe out, err;
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) exec_child(dir, executable, options, stdin_path, out, err);
    close(out.write_end);
    close(err.write_end);

    Run result;
    bool finished =
        drain(out.read_end, err.read_end, result.out, result.err, options.timeout_seconds);
    if (!finished) kill(child, SIGKILL);
    int wait_status = 0;
    while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wait_status)) {
        result.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        result.signaled = true;
        result.status = 128 + WTERMSIG(wait_status);
    }

    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && !copies.count(name)) {
            result.files[name] = read_file(entry.path().string());
        }
    }
    return result;
}

Run run(const std::string& program, const RunOptions& options) {
    TempDir dir;
    return run_in(dir.path(), program, options);
}

}  // namespace harness
