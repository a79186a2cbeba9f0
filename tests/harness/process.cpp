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
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace harness {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Where the Windows build keeps the file that this build keeps at `path`,
// with its Windows name.
std::string windows_file(const std::string& path) {
    static const std::map<std::string, std::string> kLibraries = {
        {"libelbyecc.so", "ElbyECC.dll"}, {"libwnaspi32.so", "WNASPI32.DLL"}};
    fs::path linux_file(path);
    std::string name = linux_file.filename().string();
    auto library = kLibraries.find(name);
    name = library != kLibraries.end() ? library->second : name + ".exe";
    fs::path here = fs::weakly_canonical(fs::path(bin_dir()).parent_path());
    fs::path relative = fs::weakly_canonical(linux_file.parent_path()).lexically_relative(here);
    fs::path windows_build = fs::path(environment("CDKIT_WINDOWS_BIN")).parent_path();
    return (windows_build / relative / name).string();
}

// "\r\n" as "\n"; a lone "\r" stays.
std::string text_lines(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += bytes[i];
    }
    return text;
}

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
    std::string runner = environment("CDKIT_WINDOWS_RUNNER");
    bool windows = on_windows() && program.ends_with(".exe");
    if (windows) argv.push_back(runner.data());
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : options.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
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
    bool built = program.find('/') == std::string::npos;
    auto source = [](const std::string& path) { return on_windows() ? windows_file(path) : path; };
    std::string executable = built ? source(bin_dir() + "/" + program) : program;
    auto copy_beside = [&](const std::string& from) {
        std::string name = fs::path(from).filename().string();
        fs::copy_file(from, dir + "/" + name, fs::copy_options::overwrite_existing);
        copies.insert(name);
        return dir + "/" + name;
    };
    for (const std::string& name : options.beside) {
        std::string copy = copy_beside(source(bin_dir() + "/" + name));
        if (built && name == program) executable = copy;
    }
    for (const std::string& path : options.beside_paths) copy_beside(source(path));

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
    if (on_windows()) {
        result.out = text_lines(result.out);
        result.err = text_lines(result.err);
    }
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

bool on_windows() {
    // The settings file's lines become this process's environment once, and
    // so its children's.
    static const bool windows = [] {
        std::string settings = environment("CDKIT_WINDOWS_SETTINGS");
        if (!settings.empty()) {
            std::istringstream lines(read_file(settings));
            for (std::string line; std::getline(lines, line);) {
                std::size_t equals = line.find('=');
                if (equals == std::string::npos) continue;
                setenv(line.substr(0, equals).c_str(), line.substr(equals + 1).c_str(), 1);
            }
        }
        return !environment("CDKIT_WINDOWS_BIN").empty();
    }();
    return windows;
}

std::string program_command(const std::string& program) {
    if (!on_windows()) return bin_dir() + "/" + program;
    // One script per program for the whole test process.
    static TempDir scripts;
    std::string script = scripts.path() + "/" + program;
    if (!fs::exists(script)) {
        write_file(script, "#!/bin/sh\nexec '" + environment("CDKIT_WINDOWS_RUNNER") + "' '" +
                               windows_file(bin_dir() + "/" + program) + "' \"$@\"\n");
        fs::permissions(script, fs::perms::owner_all);
    }
    return script;
}

Run run(const std::string& program, const RunOptions& options) {
    TempDir dir;
    return run_in(dir.path(), program, options);
}

}  // namespace harness
