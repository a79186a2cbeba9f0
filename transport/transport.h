// Sends one SCSI command to a device named by a device string, through the
// ASPI library (an address "adapter.target", or a name found by INQUIRY) or
// through the pass-through request on a device opened by path; lists the
// devices ASPI reaches; probes a device until it is ready.
//
// Callers rely on this: 1 is success, 255 means the device list was given
// instead of sending anything, kAspiUnavailable means the ASPI library is
// missing and kImageRefused that the path names a disc image the image drive
// refused for what it holds (for both the caller has been told why, and no
// later command could get further: the caller ends its run), and every other
// value is a failure. How the command itself ended, as far as the route
// learnt it, is in the transport's `last` outcome.
//
// The transport prints nothing: what it meets on the way that a user may be
// told goes to the caller's listener as a Notice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "scsi/aspi.h"
#include "scsi/command.h"

namespace transport {

inline constexpr int kAspiUnavailable = -3;
inline constexpr int kImageRefused = -4;
inline constexpr int kListPrinted = 255;

// Whether a result ends the caller's run (see above).
constexpr bool ends_run(int result) {
    return result == kAspiUnavailable || result == kImageRefused;
}

// Direction codes.
inline constexpr char kDataIn = 'B';
inline constexpr char kDataOut = 'c';

// A sense buffer, when one is given, holds this many bytes.
inline constexpr std::size_t kSenseBufferSize = 256;
// The smallest device string buffer that holds any address the name search
// writes into it ("15.7" and its terminator need 5).
inline constexpr std::size_t kAddressTextSize = 8;

struct AspiAddress {
    int adapter;
    int target;
};

// Something the transport met that its caller may tell the user about.
struct Notice {
    enum class Kind {
        aspi_missing,   // the ASPI library cannot be bound: the run cannot go on
        cdb_too_long,   // a command block over 16 bytes for the pass-through route
        not_a_drive,    // `path` is no drive: `why` (once per path)
        open_failed,    // `path` does not open
        list_begins,    // the device list follows
        device_listed,  // a device of the list: `address`, its inquiry `text`, `device_type`
        probe_paused,   // the readiness probe paused after its failed probe number `probe`
    };
    Notice(Kind kind, std::string path = {}, std::string why = {})
        : kind(kind), path(std::move(path)), why(std::move(why)) {}

    Kind kind;
    std::string path;
    std::string why;
    AspiAddress address{};
    std::string text;
    int device_type = 0;
    int probe = 0;
};
using Listener = std::function<void(const Notice&)>;

// An ASPI request whose wait ended before the layer finished it. The layer
// may still write its record and data buffer and set its event, so all three
// are kept until it has.
struct AspiRequest;

struct Transport {
    explicit Transport(platform::Platform& os, Listener listener = {});
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    platform::Platform& os;
    // The ASPI library's entry points, bound at the first command that needs
    // them and kept for the rest of the run.
    aspi::SendASPI32CommandFn send_command = nullptr;
    aspi::GetASPI32SupportInfoFn support_info = nullptr;
    std::vector<std::unique_ptr<AspiRequest>> unfinished;
    // Paths whose refusal as a drive was told.
    std::set<std::string> refusals_reported;
    Listener listener;
    // How the last command sent ended, as far as its route learnt.
    scsi::Outcome last;

    void tell(const Notice& notice) const {
        if (listener) listener(notice);
    }
};

// `device` is the caller's writable buffer holding a zero-terminated device
// string; a name found by the scan is replaced there by its address when the
// buffer has room for it. `sense`, when given, holds kSenseBufferSize bytes.
int scsi_send(Transport& transport, std::span<char> device, const std::uint8_t* cdb,
              std::uint32_t cdb_length, std::uint8_t* sense, std::uint8_t* data,
              std::uint32_t data_length, char direction);

// 1 when the ASPI library was bound already, 3 after binding it,
// kAspiUnavailable (told) when it cannot be.
int aspi_bind(Transport& transport);

// The final SRB_Status (1 = SS_COMP), 0 when the request was still pending
// after the 900 ms wait, 4 when no completion event could be made, -1 for a
// CDB longer than 16 bytes (nothing sent), or kAspiUnavailable.
int aspi_execute(Transport& transport, int adapter, int target, const std::uint8_t* cdb,
                 std::uint32_t cdb_length, std::uint8_t* sense, std::uint8_t* data,
                 std::uint32_t data_length, std::uint8_t direction_bit);

// 1 on success; -1 for a CDB longer than 16 bytes or a device that does not
// open; kImageRefused for a disc image refused for its content (its reason
// told, not that it failed to open); -2 when the request fails, the device ends
// the command with a status other than GOOD, or sense data came back into a
// given sense buffer.
int passthrough_execute(Transport& transport, const char* path, const std::uint8_t* cdb,
                        std::uint32_t cdb_length, std::uint8_t* sense, std::uint8_t* data,
                        std::uint32_t data_length, std::uint8_t data_in);

// Sends INQUIRY to adapters 0 to 15, targets 0 to 7. List mode (`name` null)
// lists every device that answers; find mode stops at the first whose
// inquiry text contains `name` and gives its address in `match`. 0 when the
// ASPI layer reports no adapters, 1 otherwise, or kAspiUnavailable.
int aspi_scan(Transport& transport, const char* name, std::optional<AspiAddress>* match);

// TEST UNIT READY through scsi_send.
int unit_ready(Transport& transport, std::span<char> device);
// Up to four probes, each failed one followed by a 600 ms pause (told): 1,
// 255 or a result that ends the run as soon as a probe gives it, else -2.
int wait_unit_ready(Transport& transport, std::span<char> device);

}  // namespace transport
