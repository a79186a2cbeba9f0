// The platform over the Win32 calls the programs were written against. Every
// name, access mode, sharing mode, flag, control code and record passes
// straight through: a handle is the system's own.
#pragma once

#include "platform/platform.h"

namespace platform::windows_host {

class WindowsPlatform final : public Platform {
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
};

// ports.cpp: whether a name is the port access driver's, what opening it
// means, and the x86 byte output it allows.
bool is_port_access_name(const char* name);
void port_access_granted();
void write_port(std::uint16_t port, std::uint8_t value);

}  // namespace platform::windows_host
