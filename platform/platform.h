// The operating system as the programs see it: one small interface, so that a
// program runs unchanged on the host or on the test double.
//
// Names, access modes and control codes are those the programs were written
// against; each implementation maps them onto what its system offers. Results
// are plain values: nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// An open file or device. kInvalidHandle is what a failed open gives.
using Handle = std::intptr_t;
inline constexpr Handle kInvalidHandle = -1;

// A loaded library; nullptr when loading failed.
using Library = void*;

// A completion event; nullptr when it could not be created.
using Event = void*;

// Access rights for open().
inline constexpr std::uint32_t kGenericRead = 0x80000000u;
inline constexpr std::uint32_t kGenericWrite = 0x40000000u;

// Sharing modes for open().
inline constexpr std::uint32_t kShareNone = 0;
inline constexpr std::uint32_t kShareRead = 0x1;
inline constexpr std::uint32_t kShareWrite = 0x2;

// Flags and attributes for open().
inline constexpr std::uint32_t kNoFlags = 0;
inline constexpr std::uint32_t kAttributeNormal = 0x80;
// Reads go to the device, never to a cache (page-aligned buffers and
// sector-sized transfers required).
inline constexpr std::uint32_t kFlagNoBuffering = 0x20000000u;

enum class WaitResult { signaled, timeout, failed };

// What the last failed open() met.
enum class OpenFailure {
    // Nothing that rules out a later open: no such device (yet), no access.
    other,
    // A file the image drive refused for what it holds (no disc image at all,
    // a sheet naming a file that is not there, a malformed sheet or image):
    // every later open meets the same refusal until the file is changed.
    image_content,
};

class Platform {
  public:
    virtual ~Platform() = default;

    // Opens an existing file or device by name.
    virtual Handle open(const char* name, std::uint32_t access, std::uint32_t share,
                        std::uint32_t flags) = 0;
    // Why the last open() failed, in words fit for an error line after the
    // name, where there is more to say than that it did not open ("" else).
    virtual std::string why_open_failed() { return {}; }
    // And whether a later open of the same name would fail alike.
    virtual OpenFailure open_failure() { return OpenFailure::other; }
    virtual bool close(Handle handle) = 0;
    // Reads up to `length` bytes; `*bytes_read` gets the count (0 at the end).
    virtual bool read(Handle handle, void* buffer, std::uint32_t length,
                      std::uint32_t* bytes_read) = 0;
    // Moves to a byte position from the beginning.
    virtual bool seek(Handle handle, std::int64_t position) = 0;
    // A device control request by its control code, with its input and output
    // records; `*returned` gets the number of output bytes.
    virtual bool device_control(Handle handle, std::uint32_t code, const void* input,
                                std::uint32_t input_length, void* output,
                                std::uint32_t output_length, std::uint32_t* returned) = 0;

    // Loads a library by the name a program knows it by ("NAME.DLL").
    virtual Library load_library(const char* name) = 0;
    // An entry point of a loaded library, or nullptr.
    virtual void* find_entry(Library library, const char* name) = 0;

    // An automatically resetting event, not signalled at first.
    virtual Event create_event() = 0;
    virtual WaitResult wait_event(Event event, std::uint32_t milliseconds) = 0;
    virtual bool set_event(Event event) = 0;
    virtual bool reset_event(Event event) = 0;
    virtual bool close_event(Event event) = 0;

    virtual void sleep(std::uint32_t milliseconds) = 0;
    // Milliseconds since some fixed point, wrapping at 2^32.
    virtual std::uint32_t tick_count() = 0;

    // Page-aligned memory, read-write; nullptr when none is left.
    virtual void* allocate_pages(std::size_t bytes) = 0;
    virtual bool free_pages(void* memory, std::size_t bytes) = 0;

    // One byte to an I/O port; only after port access was granted.
    virtual void port_out(std::uint16_t port, std::uint8_t value) = 0;
};

// The operating system alone (one implementation per system, chosen by the
// build).
Platform& os();

}  // namespace platform
