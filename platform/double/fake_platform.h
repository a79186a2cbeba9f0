// An operating system for tests: scripted files, devices and libraries, a
// fake clock that pauses and timed-out waits move on without costing time,
// and a log of every call with its arguments, in order.
//
// A test scripts what it needs (add_device, add_library), runs the program on
// the double and then asserts the log (calls, calls_of, scsi_commands) as well
// as the program's output. A scripted library that works in the background
// (requests that end later, by the fake clock) attaches itself as Background.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/control_codes.h"
#include "platform/platform.h"
#include "scsi/command.h"

namespace platform {

// What a logged call was: an operation of the platform, or a call to an entry
// point of a scripted library (its name in Call::name).
enum class Op {
    open,
    close,
    read,
    seek,
    device_control,
    load_library,
    find_entry,
    create_event,
    wait_event,
    set_event,
    reset_event,
    close_event,
    sleep,
    tick_count,
    allocate_pages,
    free_pages,
    port_out,
    library_call,
};
const char* name_of(Op op);
std::ostream& operator<<(std::ostream& out, Op op);

// One call, as the program made it.
struct Call {
    Op op = Op::open;
    std::string name;                // open, load_library, find_entry, library_call
    std::uint32_t access = 0;        // open
    std::uint32_t share = 0;         // open
    std::uint32_t flags = 0;         // open
    Handle handle = kInvalidHandle;  // the handle used, or the one open gave
    std::uint32_t code = 0;          // device_control
    // device_control: the input record; library_call: the record the entry
    // point was given, as it was then.
    std::vector<std::uint8_t> input;
    // read: bytes asked; device_control: output length; sleep, wait_event:
    // milliseconds; allocate_pages, free_pages: bytes.
    std::uint32_t length = 0;
    std::int64_t position = 0;   // seek: target; read: where it started
    std::uint16_t port = 0;      // port_out
    std::uint8_t value = 0;      // port_out
    Event event = nullptr;       // the event used or created
    bool ok = false;             // the call's success (open: a valid handle)
    std::uint32_t returned = 0;  // read: bytes read; device_control: returned count
    std::uint64_t at = 0;        // the fake clock when the call was made
};

// What a scripted device does with one SCSI command: it puts what it returns
// into the command's data-in span, as far as it fits, and says how the
// command ended. An outcome not delivered is a request that fails below the
// device (a host or driver error): no status at all.
using ScsiResponder = std::function<scsi::Outcome(const scsi::Command& command)>;

// Outcomes a script gives.
// GOOD, with `bytes` returned as far as the command's buffer holds them.
scsi::Outcome answer_data(const scsi::Command& command, std::span<const std::uint8_t> bytes);
inline scsi::Outcome answer_data(const scsi::Command& command,
                                 std::initializer_list<std::uint8_t> bytes) {
    return answer_data(command, std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
}
// `status` (CHECK CONDITION unless told) with `sense` returned.
scsi::Outcome answer_sense(std::span<const std::uint8_t> sense,
                           std::uint8_t status = scsi::kStatusCheckCondition);
// Another status and no sense (BUSY, say).
scsi::Outcome answer_status(std::uint8_t status);
// The request fails below the device.
scsi::Outcome request_fails();

// A SCSI command that reached a scripted device, by either route, as the
// double's log keeps it.
struct ScsiCommandSeen {
    std::string target;  // the device name, or the address a scripted library gives it
    std::vector<std::uint8_t> cdb;
    scsi::Direction direction = scsi::Direction::none;
    std::uint32_t length = 0;
    std::uint64_t at = 0;
};

// The buffers of one device control request, for a scripted handler.
struct ControlContext {
    const std::vector<std::uint8_t>& input;
    void* output;
    std::uint32_t output_length;
    std::uint32_t returned = 0;  // what the caller gets back as the returned count
};
using ControlHandler = std::function<bool(ControlContext&)>;

// A canned reply to a device control request.
struct ControlReply {
    bool ok = true;
    std::uint32_t returned = 0;
    std::vector<std::uint8_t> output;  // copied to the caller's output, as far as it fits
};

struct ReadReply {
    bool ok = true;
    std::string bytes;  // the position moves on by their number
};

class FakePlatform;

struct FakeDevice {
    bool openable = true;
    // Why an open of it failed, as the platform tells it (why_open_failed).
    std::string refusal;
    // And what kind of failure it was (open_failure).
    OpenFailure failure = OpenFailure::other;
    // When set, decides whether an open with these arguments succeeds.
    std::function<bool(std::uint32_t access, std::uint32_t share, std::uint32_t flags)> accepts;
    // What reads return, from the handle's position; on_read replaces it.
    std::string content;
    std::function<ReadReply(std::int64_t position, std::uint32_t length)> on_read;
    std::uint32_t read_ms = 0;  // the fake clock moves on by this much per read
    // Requests by control code; a code without a handler fails.
    std::map<std::uint32_t, ControlHandler> controls;

    // The same reply every time.
    void reply(std::uint32_t code, ControlReply reply);
    // One reply per request, in order; the last one repeats.
    void replies(std::uint32_t code, std::vector<ControlReply> sequence);
    // IOCTL_SCSI_PASS_THROUGH_DIRECT answered command by command.
    void answer_scsi(ScsiResponder responder);

    FakePlatform* owner = nullptr;
    std::string name;
};

struct FakeLibrary {
    std::map<std::string, void*> entries;  // real function pointers
};

// Work that a scripted library does behind the program's back and ends as
// the fake clock moves on: requests in flight that set an event when done.
class Background {
  public:
    virtual ~Background() = default;
    // When the work that will set `event` ends, if any is due to by itself.
    virtual std::optional<std::uint64_t> sets_at(Event event) const = 0;
    // Ends the work whose time has come by `now`.
    virtual void settle(std::uint64_t now) = 0;
};

class FakePlatform final : public Platform {
  public:
    FakePlatform();
    ~FakePlatform() override;
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    // --- scripting ---
    FakeDevice& add_device(const std::string& name);
    FakeLibrary& add_library(const std::string& name);
    // At most one at a time; nullptr detaches it.
    void attach(Background* background) { background_ = background; }

    bool fail_create_event = false;
    bool fail_allocations = false;

    // --- the fake clock ---
    std::uint64_t now() const { return clock_; }
    void advance(std::uint64_t milliseconds);
    void set_clock(std::uint64_t milliseconds) { clock_ = milliseconds; }

    // --- what happened ---
    const std::vector<Call>& calls() const { return calls_; }
    std::vector<Call> calls_of(Op op) const;
    std::vector<Op> ops() const;
    const std::vector<ScsiCommandSeen>& scsi_commands() const { return commands_; }
    int open_handles() const { return static_cast<int>(handles_.size()); }
    int open_events() const;
    int live_allocations() const { return static_cast<int>(allocations_.size()); }

    // --- Platform ---
    Handle open(const char* name, std::uint32_t access, std::uint32_t share,
                std::uint32_t flags) override;
    std::string why_open_failed() override { return why_; }
    OpenFailure open_failure() override { return failure_; }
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

    // For scripted devices and libraries: a SCSI command that reached them, a
    // call of the program's to one of their entry points, and an event they
    // set when work ends.
    void record_command(ScsiCommandSeen command);
    Call& log(Op op);
    void signal(Event event);

  private:
    struct OpenFile {
        FakeDevice* device;
        std::int64_t position = 0;
    };
    struct EventState {
        bool signaled = false;
        bool closed = false;
    };
    EventState* event_state(Event event);
    void settle();  // ends background work whose time has come

    std::uint64_t clock_ = 0;
    std::vector<Call> calls_;
    std::vector<ScsiCommandSeen> commands_;
    std::map<std::string, FakeDevice> devices_;
    std::map<std::string, FakeLibrary> libraries_;
    std::map<Handle, OpenFile> handles_;
    Handle next_handle_ = 100;
    std::map<Event, std::unique_ptr<EventState>> events_;
    std::map<void*, std::size_t> allocations_;
    Background* background_ = nullptr;
    std::string why_;
    OpenFailure failure_ = OpenFailure::other;
};

// The record of a logged call, decoded.
SCSI_PASS_THROUGH_DIRECT pass_through_of(const Call& call);

// A standard 36-byte INQUIRY answer: device type, vendor (8), product (16),
// revision (4), each blank-padded.
std::vector<std::uint8_t> inquiry_answer(std::uint8_t device_type, const std::string& vendor,
                                         const std::string& product, const std::string& revision);

}  // namespace platform
