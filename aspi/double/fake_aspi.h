// The ASPI library for tests: scripted adapters and targets behind the two
// entry points, registered on the test double's OS under the library's usual
// name. Requests may end at once, after a delay by the double's fake clock,
// or only when the test says so, each setting its event as the real layer
// does.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/double/fake_platform.h"
#include "scsi/aspi.h"

namespace aspi {

// How a scripted target completes a request.
enum class Completion {
    at_once,      // final status when SendASPI32Command returns
    after_delay,  // pending; done delay_ms later (by the fake clock)
    never,        // pending until the test calls complete_pending()
};

struct FakeTarget {
    std::vector<std::uint8_t> inquiry;  // the answer to INQUIRY
    // Every other command; GOOD with no data when unset.
    platform::ScsiResponder on_command;
    Completion completion = Completion::at_once;
    std::uint32_t delay_ms = 0;
    // Requests end with this SRB_Status instead of the one the SCSI status
    // implies (SS_COMP for GOOD, else SS_ERR).
    std::optional<std::uint8_t> srb_status;
};

class FakeAspi final : public platform::Background {
  public:
    // Installs the library on `os`, reporting `adapters` host adapters.
    FakeAspi(platform::FakePlatform& os, int adapters);
    ~FakeAspi() override;
    FakeAspi(const FakeAspi&) = delete;
    FakeAspi& operator=(const FakeAspi&) = delete;

    FakeTarget& target(int adapter, int target);
    // GetASPI32SupportInfo's whole result; the low byte counts the adapters.
    std::uint32_t support_info = 0;
    // Requests to an adapter or target with no script end with this status.
    std::uint8_t absent_status = SS_NO_DEVICE;
    // The library as the OS lists it: erase an entry to script a broken one.
    platform::FakeLibrary& library;

    // Ends every pending request now, as the layer would.
    void complete_pending();
    int pending_requests() const { return static_cast<int>(pending_.size()); }
    // The SendASPI32Command calls, each with the request record as it was
    // submitted.
    std::vector<platform::Call> sends() const;

    // The entry points' work.
    std::uint32_t send(void* srb);
    std::uint32_t get_support_info();

    // platform::Background
    std::optional<std::uint64_t> sets_at(platform::Event event) const override;
    void settle(std::uint64_t now) override;

  private:
    struct Pending {
        SRB_ExecSCSICmd* srb;
        // What the target answered at once, given to the record when the
        // request ends: the data it returned, and how the command ended.
        std::vector<std::uint8_t> data;
        scsi::Outcome outcome;
        std::optional<std::uint8_t> srb_status;
        std::optional<std::uint64_t> completes_at;
    };
    void finish(Pending& request);

    platform::FakePlatform& os_;
    std::map<std::pair<int, int>, FakeTarget> targets_;
    std::vector<Pending> pending_;
};

// The request record of a logged SendASPI32Command call.
SRB_ExecSCSICmd srb_of(const platform::Call& call);

}  // namespace aspi
