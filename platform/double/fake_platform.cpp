#include "platform/double/fake_platform.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

namespace platform {

namespace {

constexpr std::size_t kPageSize = 4096;

// Library names are matched without regard to case, as the system they come
// from does.
bool same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

FakePlatform::FakePlatform() = default;

FakePlatform::~FakePlatform() {
    for (const auto& [memory, bytes] : allocations_) {
        ::operator delete (memory, std::align_val_t{kPageSize});
    }
}

// --- scripting ---

FakeDevice& FakePlatform::add_device(const std::string& name) {
    FakeDevice& device = devices_[name];
    device.owner = this;
    device.name = name;
    return device;
}

FakeLibrary& FakePlatform::add_library(const std::string& name) {
    return libraries_[name];
}

void FakeDevice::reply(std::uint32_t code, ControlReply reply) {
    replies(code, {std::move(reply)});
}

void FakeDevice::replies(std::uint32_t code, std::vector<ControlReply> sequence) {
    auto next = std::make_shared<std::size_t>(0);
    controls[code] = [sequence = std::move(sequence), next](ControlContext& context) {
        const ControlReply& reply = sequence[std::min(*next, sequence.size() - 1)];
        ++*next;
        std::size_t fits = std::min<std::size_t>(reply.output.size(), context.output_length);
        if (fits > 0) std::memcpy(context.output, reply.output.data(), fits);
        context.returned = reply.returned;
        return reply.ok;
    };
}

void FakePlatform::advance(std::uint64_t milliseconds) {
    clock_ += milliseconds;
}

// --- what happened ---

const char* name_of(Op op) {
    switch (op) {
        case Op::open:
            return "open";
        case Op::close:
            return "close";
        case Op::read:
            return "read";
        case Op::seek:
            return "seek";
        case Op::device_control:
            return "device_control";
        case Op::load_library:
            return "load_library";
        case Op::find_entry:
            return "find_entry";
        case Op::create_event:
            return "create_event";
        case Op::wait_event:
            return "wait_event";
        case Op::set_event:
            return "set_event";
        case Op::reset_event:
            return "reset_event";
        case Op::close_event:
            return "close_event";
        case Op::sleep:
            return "sleep";
        case Op::tick_count:
            return "tick_count";
        case Op::allocate_pages:
            return "allocate_pages";
        case Op::free_pages:
            return "free_pages";
        case Op::port_out:
            return "port_out";
        case Op::library_call:
            return "library_call";
    }
    return "?";
}

std::ostream& operator<<(std::ostream& out, Op op) {
    return out << name_of(op);
}

Call& FakePlatform::log(Op op) {
    settle();
    Call call;
    call.op = op;
    call.at = clock_;
    calls_.push_back(std::move(call));
    return calls_.back();
}

void FakePlatform::settle() {
    if (background_) background_->settle(clock_);
}

void FakePlatform::signal(Event event) {
    auto found = events_.find(event);
    if (found != events_.end() && !found->second->closed) found->second->signaled = true;
}

std::vector<Call> FakePlatform::calls_of(Op op) const {
    std::vector<Call> found;
    for (const Call& call : calls_) {
        if (call.op == op) found.push_back(call);
    }
    return found;
}

std::vector<Op> FakePlatform::ops() const {
    std::vector<Op> names;
    for (const Call& call : calls_) names.push_back(call.op);
    return names;
}

int FakePlatform::open_events() const {
    int count = 0;
    for (const auto& [event, state] : events_) count += state->closed ? 0 : 1;
    return count;
}

void FakePlatform::record_command(ScsiCommandSeen command) {
    command.at = clock_;
    commands_.push_back(std::move(command));
}

// --- files and devices ---

Handle FakePlatform::open(const char* name, std::uint32_t access, std::uint32_t share,
                          std::uint32_t flags) {
    Call& call = log(Op::open);
    call.name = name ? name : "";
    call.access = access;
    call.share = share;
    call.flags = flags;
    why_.clear();
    failure_ = OpenFailure::other;
    auto found = devices_.find(call.name);
    if (found == devices_.end()) return kInvalidHandle;
    FakeDevice& device = found->second;
    if (!device.openable || (device.accepts && !device.accepts(access, share, flags))) {
        why_ = device.refusal;
        failure_ = device.failure;
        return kInvalidHandle;
    }
    Handle handle = next_handle_++;
    handles_[handle] = OpenFile{&device};
    call.handle = handle;
    call.ok = true;
    return handle;
}

bool FakePlatform::close(Handle handle) {
    Call& call = log(Op::close);
    call.handle = handle;
    call.ok = handles_.erase(handle) > 0;
    return call.ok;
}

bool FakePlatform::read(Handle handle, void* buffer, std::uint32_t length,
                        std::uint32_t* bytes_read) {
    Call& call = log(Op::read);
    call.handle = handle;
    call.length = length;
    if (bytes_read) *bytes_read = 0;
    auto found = handles_.find(handle);
    if (found == handles_.end()) return false;
    OpenFile& file = found->second;
    const FakeDevice& device = *file.device;
    call.position = file.position;
    clock_ += device.read_ms;

    ReadReply reply;
    if (device.on_read) {
        reply = device.on_read(file.position, length);
    } else if (file.position < static_cast<std::int64_t>(device.content.size())) {
        reply.bytes = device.content.substr(static_cast<std::size_t>(file.position), length);
    }
    std::uint32_t count =
        static_cast<std::uint32_t>(std::min<std::size_t>(reply.bytes.size(), length));
    if (count > 0) std::memcpy(buffer, reply.bytes.data(), count);
    file.position += count;
    if (bytes_read) *bytes_read = count;
    call.ok = reply.ok;
    call.returned = count;
    return reply.ok;
}

bool FakePlatform::seek(Handle handle, std::int64_t position) {
    Call& call = log(Op::seek);
    call.handle = handle;
    call.position = position;
    auto found = handles_.find(handle);
    if (found == handles_.end() || position < 0) return false;
    found->second.position = position;
    call.ok = true;
    return true;
}

bool FakePlatform::device_control(Handle handle, std::uint32_t code, const void* input,
                                  std::uint32_t input_length, void* output,
                                  std::uint32_t output_length, std::uint32_t* returned) {
    std::size_t index = calls_.size();
    {
        Call& call = log(Op::device_control);
        call.handle = handle;
        call.code = code;
        const auto* bytes = static_cast<const std::uint8_t*>(input);
        if (bytes) call.input.assign(bytes, bytes + input_length);
        call.length = output_length;
    }
    if (returned) *returned = 0;
    auto found = handles_.find(handle);
    if (found == handles_.end()) return false;
    auto handler = found->second.device->controls.find(code);
    if (handler == found->second.device->controls.end()) return false;
    // The handler may record calls of its own; take the log entry again after.
    std::vector<std::uint8_t> input_copy = calls_[index].input;
    ControlContext context{input_copy, output, output_length};
    bool ok = handler->second(context);
    if (returned) *returned = context.returned;
    calls_[index].ok = ok;
    calls_[index].returned = context.returned;
    return ok;
}

// --- libraries ---

Library FakePlatform::load_library(const char* name) {
    Call& call = log(Op::load_library);
    call.name = name ? name : "";
    for (auto& [known, library] : libraries_) {
        if (same_name(known, call.name)) {
            call.ok = true;
            return &library;
        }
    }
    return nullptr;
}

void* FakePlatform::find_entry(Library library, const char* name) {
    Call& call = log(Op::find_entry);
    call.name = name ? name : "";
    if (library == nullptr) return nullptr;
    auto& entries = static_cast<FakeLibrary*>(library)->entries;
    auto found = entries.find(call.name);
    if (found == entries.end()) return nullptr;
    call.ok = true;
    return found->second;
}

// --- events ---

FakePlatform::EventState* FakePlatform::event_state(Event event) {
    auto found = events_.find(event);
    if (found == events_.end() || found->second->closed) return nullptr;
    return found->second.get();
}

Event FakePlatform::create_event() {
    Call& call = log(Op::create_event);
    if (fail_create_event) return nullptr;
    auto state = std::make_unique<EventState>();
    Event event = state.get();
    events_[event] = std::move(state);
    call.event = event;
    call.ok = true;
    return event;
}

WaitResult FakePlatform::wait_event(Event event, std::uint32_t milliseconds) {
    std::size_t index = calls_.size();
    {
        Call& call = log(Op::wait_event);
        call.event = event;
        call.length = milliseconds;
    }
    EventState* state = event_state(event);
    if (state == nullptr) return WaitResult::failed;
    if (!state->signaled) {
        // Background work on this event that ends within the wait ends it.
        std::optional<std::uint64_t> due;
        if (background_) due = background_->sets_at(event);
        if (!due || *due > clock_ + milliseconds) {
            clock_ += milliseconds;
            settle();
            return WaitResult::timeout;
        }
        clock_ = std::max(clock_, *due);
        settle();
    }
    state->signaled = false;
    calls_[index].ok = true;
    return WaitResult::signaled;
}

bool FakePlatform::set_event(Event event) {
    Call& call = log(Op::set_event);
    call.event = event;
    EventState* state = event_state(event);
    if (state == nullptr) return false;
    state->signaled = true;
    call.ok = true;
    return true;
}

bool FakePlatform::reset_event(Event event) {
    Call& call = log(Op::reset_event);
    call.event = event;
    EventState* state = event_state(event);
    if (state == nullptr) return false;
    state->signaled = false;
    call.ok = true;
    return true;
}

bool FakePlatform::close_event(Event event) {
    Call& call = log(Op::close_event);
    call.event = event;
    EventState* state = event_state(event);
    if (state == nullptr) return false;
    state->closed = true;
    call.ok = true;
    return true;
}

// --- time, memory, ports ---

void FakePlatform::sleep(std::uint32_t milliseconds) {
    Call& call = log(Op::sleep);
    call.length = milliseconds;
    call.ok = true;
    clock_ += milliseconds;
}

std::uint32_t FakePlatform::tick_count() {
    Call& call = log(Op::tick_count);
    call.ok = true;
    call.returned = static_cast<std::uint32_t>(clock_);
    return call.returned;
}

void* FakePlatform::allocate_pages(std::size_t bytes) {
    Call& call = log(Op::allocate_pages);
    call.length = static_cast<std::uint32_t>(bytes);
    if (fail_allocations || bytes == 0) return nullptr;
    std::size_t rounded = (bytes + kPageSize - 1) / kPageSize * kPageSize;
    // Aligned new, since not every C runtime has aligned_alloc.
    void* memory = ::operator new (rounded, std::align_val_t{kPageSize}, std::nothrow);
    if (memory == nullptr) return nullptr;
    std::memset(memory, 0, rounded);
    allocations_[memory] = bytes;
    call.ok = true;
    return memory;
}

bool FakePlatform::free_pages(void* memory, std::size_t bytes) {
    Call& call = log(Op::free_pages);
    call.length = static_cast<std::uint32_t>(bytes);
    auto found = allocations_.find(memory);
    if (found == allocations_.end()) return false;
    ::operator delete (memory, std::align_val_t{kPageSize});
    allocations_.erase(found);
    call.ok = true;
    return true;
}

void FakePlatform::port_out(std::uint16_t port, std::uint8_t value) {
    Call& call = log(Op::port_out);
    call.port = port;
    call.value = value;
    call.ok = true;
}

// --- decoding ---

SCSI_PASS_THROUGH_DIRECT pass_through_of(const Call& call) {
    SCSI_PASS_THROUGH_DIRECT record{};
    std::memcpy(&record, call.input.data(), std::min(call.input.size(), sizeof record));
    return record;
}

std::vector<std::uint8_t> inquiry_answer(std::uint8_t device_type, const std::string& vendor,
                                         const std::string& product, const std::string& revision) {
    std::vector<std::uint8_t> data(36, 0);
    data[0] = device_type;
    data[2] = 0x05;
    data[3] = 0x02;
    data[4] = 31;  // additional length: 36 bytes in all
    auto put = [&](std::size_t offset, std::size_t width, const std::string& text) {
        for (std::size_t i = 0; i < width; ++i) {
            data[offset + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
        }
    };
    put(8, 8, vendor);
    put(16, 16, product);
    put(32, 4, revision);
    return data;
}

}  // namespace platform
