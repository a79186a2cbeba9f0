// Pauses, the millisecond tick and page-aligned memory.
#include <sys/mman.h>
#include <time.h>

#include <cerrno>

#include "platform/linux/linux_platform.h"

namespace platform::linux_host {

void LinuxPlatform::sleep(std::uint32_t milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

std::uint32_t LinuxPlatform::tick_count() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t milliseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(milliseconds);
}

void* LinuxPlatform::allocate_pages(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

bool LinuxPlatform::free_pages(void* memory, std::size_t bytes) {
    if (memory == nullptr || bytes == 0) return false;
    return munmap(memory, bytes) == 0;
}

}  // namespace platform::linux_host
