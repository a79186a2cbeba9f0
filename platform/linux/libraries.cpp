// Libraries known by their Windows names ("NAME.DLL") are shared objects
// named libname.so, looked for beside the running program first (the build
// tree), then in the installed layout's private library folder relative to
// the program (bin/../lib/cdkit), then through the dynamic linker's search.
#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/linux_platform.h"

namespace platform::linux_host {

namespace {

std::string executable_dir() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string text(path, static_cast<std::size_t>(n));
    std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

Library open_library(const std::string& file) {
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

std::string library_file_name(const char* name) {
    std::string stem(name);
    std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos && strcasecmp(stem.c_str() + dot, ".dll") == 0) {
        stem.erase(dot);
    }
    for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "lib" + stem + ".so";
}

std::vector<std::string> library_dirs(const std::string& program_dir) {
    if (program_dir.empty()) return {};
    return {program_dir, program_dir + "/" + CDKIT_LIBRARY_DIR_FROM_PROGRAM};
}

Library load_library_from(const std::vector<std::string>& dirs, const char* name) {
    if (name == nullptr || *name == '\0') return nullptr;
    if (std::strchr(name, '/') != nullptr) return open_library(name);
    std::string file = library_file_name(name);
    for (const std::string& dir : dirs) {
        if (dir.empty()) continue;
        std::string path = dir + "/" + file;
        if (access(path.c_str(), F_OK) == 0) return open_library(path);
    }
    return open_library(file);
}

Library LinuxPlatform::load_library(const char* name) {
    return load_library_from(library_dirs(executable_dir()), name);
}

void* LinuxPlatform::find_entry(Library library, const char* name) {
    if (library == nullptr || name == nullptr) return nullptr;
    return dlsym(library, name);
}

}  // namespace platform::linux_host
