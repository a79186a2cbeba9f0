// Files, devices, libraries, events, pauses, the tick and page memory, each
// one Win32 call.
#include "platform/windows/windows_platform.h"

#include "platform/windows/win32.h"

namespace platform::windows_host {

namespace {

HANDLE as_handle(Handle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

Handle WindowsPlatform::open(const char* name, std::uint32_t access, std::uint32_t share,
                             std::uint32_t flags) {
    if (name == nullptr) return kInvalidHandle;
    // A directory does not open without FILE_FLAG_BACKUP_SEMANTICS, which
    // no program asks for: it is refused as on every other system.
    HANDLE handle = CreateFileA(name, access, share, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return kInvalidHandle;
    if (is_port_access_name(name)) port_access_granted();
    return reinterpret_cast<Handle>(handle);
}

bool WindowsPlatform::close(Handle handle) {
    if (handle == kInvalidHandle) return false;
    return CloseHandle(as_handle(handle)) != 0;
}

bool WindowsPlatform::read(Handle handle, void* buffer, std::uint32_t length,
                           std::uint32_t* bytes_read) {
    DWORD count = 0;
    bool ok = ReadFile(as_handle(handle), buffer, length, &count, nullptr) != 0;
    if (bytes_read != nullptr) *bytes_read = count;
    return ok;
}

bool WindowsPlatform::seek(Handle handle, std::int64_t position) {
    if (position < 0) return false;
    LARGE_INTEGER distance;
    distance.QuadPart = position;
    return SetFilePointerEx(as_handle(handle), distance, nullptr, FILE_BEGIN) != 0;
}

bool WindowsPlatform::device_control(Handle handle, std::uint32_t code, const void* input,
                                     std::uint32_t input_length, void* output,
                                     std::uint32_t output_length, std::uint32_t* returned) {
    DWORD count = 0;
    bool ok = DeviceIoControl(as_handle(handle), code, const_cast<void*>(input), input_length,
                              output, output_length, &count, nullptr) != 0;
    if (returned != nullptr) *returned = count;
    return ok;
}

// The system looks in the program's own directory first.
Library WindowsPlatform::load_library(const char* name) {
    if (name == nullptr) return nullptr;
    return LoadLibraryA(name);
}

void* WindowsPlatform::find_entry(Library library, const char* name) {
    if (library == nullptr || name == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

Event WindowsPlatform::create_event() {
    return CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

WaitResult WindowsPlatform::wait_event(Event event, std::uint32_t milliseconds) {
    if (event == nullptr) return WaitResult::failed;
    switch (WaitForSingleObject(event, milliseconds)) {
        case WAIT_OBJECT_0:
            return WaitResult::signaled;
        case WAIT_TIMEOUT:
            return WaitResult::timeout;
        default:
            return WaitResult::failed;
    }
}

bool WindowsPlatform::set_event(Event event) {
    return event != nullptr && SetEvent(event) != 0;
}

bool WindowsPlatform::reset_event(Event event) {
    return event != nullptr && ResetEvent(event) != 0;
}

bool WindowsPlatform::close_event(Event event) {
    return event != nullptr && CloseHandle(event) != 0;
}

void WindowsPlatform::sleep(std::uint32_t milliseconds) {
    Sleep(milliseconds);
}

std::uint32_t WindowsPlatform::tick_count() {
    return GetTickCount();
}

void* WindowsPlatform::allocate_pages(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    return VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

bool WindowsPlatform::free_pages(void* memory, std::size_t bytes) {
    if (memory == nullptr || bytes == 0) return false;
    return VirtualFree(memory, 0, MEM_RELEASE) != 0;
}

void WindowsPlatform::port_out(std::uint16_t port, std::uint8_t value) {
    write_port(port, value);
}

}  // namespace platform::windows_host
