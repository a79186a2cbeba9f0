// Completion events: automatically resetting, so a successful wait consumes
// the signal.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "platform/linux/linux_platform.h"

namespace platform::linux_host {

namespace {

// A wait of this many milliseconds never times out.
constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;

struct LinuxEvent {
    std::mutex mutex;
    std::condition_variable changed;
    bool signaled = false;
};

LinuxEvent* as_event(Event event) {
    return static_cast<LinuxEvent*>(event);
}

}  // namespace

Event LinuxPlatform::create_event() {
    return new (std::nothrow) LinuxEvent;
}

WaitResult LinuxPlatform::wait_event(Event event, std::uint32_t milliseconds) {
    LinuxEvent* e = as_event(event);
    if (e == nullptr) return WaitResult::failed;
    std::unique_lock lock(e->mutex);
    auto is_set = [e] { return e->signaled; };
    if (milliseconds == kWaitForever) {
        e->changed.wait(lock, is_set);
    } else if (!e->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), is_set)) {
        return WaitResult::timeout;
    }
    e->signaled = false;
    return WaitResult::signaled;
}

bool LinuxPlatform::set_event(Event event) {
    LinuxEvent* e = as_event(event);
    if (e == nullptr) return false;
    {
        std::lock_guard lock(e->mutex);
        e->signaled = true;
    }
    e->changed.notify_one();
    return true;
}

bool LinuxPlatform::reset_event(Event event) {
    LinuxEvent* e = as_event(event);
    if (e == nullptr) return false;
    std::lock_guard lock(e->mutex);
    e->signaled = false;
    return true;
}

bool LinuxPlatform::close_event(Event event) {
    LinuxEvent* e = as_event(event);
    if (e == nullptr) return false;
    delete e;
    return true;
}

}  // namespace platform::linux_host
