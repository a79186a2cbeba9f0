// The platform over the Linux kernel's own interfaces. The programs are
// single-threaded, and so is this: the handle table takes no lock.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/linux/open_device.h"
#include "platform/platform.h"

namespace platform::linux_host {

class LinuxPlatform final : public Platform {
  public:
    Handle open(const char* name, std::uint32_t access, std::uint32_t share,
                std::uint32_t flags) override;
    bool close(Handle handle) override;
    bool read(Handle handle, void* buffer, std::uint32_t length,
              std::uint32_t* bytes_read) override;
    bool seek(Handle handle, std::int64_t position) override;
    bool device_control(Handle handle, std::uint32_t code, const void* input,
                        std::uint32_t input_length, void* output, std::uint32_t output_length,
                        std::uint32_t* returned) override;

    Library load_library(const char* name) override;
    void* find_entry(Library library, const char* name) override;

    Event create_event() override;
    WaitResult wait_event(Event event, std::uint32_t milliseconds) override;
    bool set_event(Event event) override;
    bool reset_event(Event event) override;
    bool close_event(Event event) override;

    void sleep(std::uint32_t milliseconds) override;
    std::uint32_t tick_count() override;

    void* allocate_pages(std::size_t bytes) override;
    bool free_pages(void* memory, std::size_t bytes) override;

    void port_out(std::uint16_t port, std::uint8_t value) override;

  private:
    OpenDevice* find(Handle handle);

    std::unordered_map<Handle, OpenDevice> devices_;
    Handle next_handle_ = 1;
};

// A library's file name on Linux: "ElbyECC.dll" -> "libelbyecc.so".
std::string library_file_name(const char* name);
// Where a program in `program_dir` looks for its libraries before the dynamic
// linker's own search, in order: its own folder, then the private library
// folder of the installed layout (bin/../lib/cdkit). None when the program's
// folder is unknown.
std::vector<std::string> library_dirs(const std::string& program_dir);
// Loads the library from the first of `dirs` that holds its file, else
// through the dynamic linker's own search. A name with a slash is a path,
// used as given.
Library load_library_from(const std::vector<std::string>& dirs, const char* name);

}  // namespace platform::linux_host
