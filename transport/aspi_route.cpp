// Commands through the ASPI library: binding it, and one request per command
// with its own record, completion event and data buffer.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "transport/transport.h"

namespace transport {

namespace {

constexpr std::uint32_t kCompletionWaitMs = 900;
constexpr int kEventFailed = 4;
constexpr std::uint8_t kSenseFill = 0x55;

// Requests given up for good when their transport went away still pending;
// kept reachable so that a late completion never writes freed memory.
std::vector<std::unique_ptr<AspiRequest>>& abandoned() {
    static auto* requests = new std::vector<std::unique_ptr<AspiRequest>>;
    return *requests;
}

}  // namespace

// The layer writes the data into `buffer`, never into the caller's own, so a
// request that outlives its wait cannot write there after the caller has
// moved on.
struct AspiRequest {
    aspi::SRB_ExecSCSICmd srb{};
    platform::Event event = nullptr;
    std::unique_ptr<std::uint8_t[]> buffer;
};

namespace {

// A request is done with once the layer has ended it and set its event.
bool finished(platform::Platform& os, AspiRequest& request) {
    return request.srb.SRB_Status != aspi::SS_PENDING &&
           os.wait_event(request.event, 0) == platform::WaitResult::signaled;
}

void release_finished(Transport& transport) {
    auto& unfinished = transport.unfinished;
    for (auto it = unfinished.begin(); it != unfinished.end();) {
        if (finished(transport.os, **it)) {
            transport.os.close_event((*it)->event);
            it = unfinished.erase(it);
        } else {
            ++it;
        }
    }
}

std::unique_ptr<AspiRequest> new_request(std::uint32_t data_length, bool with_data) {
    std::unique_ptr<AspiRequest> request(new (std::nothrow) AspiRequest);
    if (!request || !with_data) return request;
    request->buffer.reset(new (std::nothrow) std::uint8_t[data_length]);
    if (!request->buffer) request.reset();
    return request;
}

// How an ended request's command ended: delivered when the target gave a
// status, with the sense the layer returned for CHECK CONDITION.
scsi::Outcome outcome_of(const aspi::SRB_ExecSCSICmd& srb) {
    scsi::Outcome outcome;
    outcome.delivered = srb.SRB_Status == aspi::SS_COMP || srb.SRB_Status == aspi::SS_ERR;
    outcome.status = srb.SRB_TargStat;
    if (srb.SRB_Status == aspi::SS_COMP) outcome.transferred = srb.SRB_BufLen;
    if (srb.SRB_TargStat == scsi::kStatusCheckCondition) {
        std::memcpy(outcome.sense.data(), srb.SenseArea, aspi::SENSE_LEN);
        outcome.sense_length = aspi::SENSE_LEN;
    }
    return outcome;
}

void fill_record(aspi::SRB_ExecSCSICmd& srb, int adapter, int target, const std::uint8_t* cdb,
                 std::uint32_t cdb_length, std::uint8_t* buffer, std::uint32_t data_length,
                 std::uint8_t direction_bit, platform::Event event) {
    srb.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
    srb.SRB_Status = aspi::SS_PENDING;
    srb.SRB_HaId = static_cast<std::uint8_t>(adapter);
    srb.SRB_Flags = direction_bit | aspi::SRB_EVENT_NOTIFY;
    srb.SRB_Target = static_cast<std::uint8_t>(target);
    srb.SRB_Lun = 0;
    srb.SRB_BufLen = data_length;
    srb.SRB_BufPointer = buffer;
    srb.SRB_SenseLen = aspi::SENSE_LEN;
    srb.SRB_CDBLen = static_cast<std::uint8_t>(cdb_length);
    srb.SRB_PostProc = event;
    std::memcpy(srb.CDBByte, cdb, cdb_length);
}

}  // namespace

Transport::Transport(platform::Platform& os, Listener listener)
    : os(os), listener(std::move(listener)) {}

Transport::~Transport() {
    release_finished(*this);
    for (auto& request : unfinished) abandoned().push_back(std::move(request));
}

int aspi_bind(Transport& transport) {
    if (transport.send_command != nullptr) return 1;
    platform::Platform& os = transport.os;
    platform::Library library = os.load_library(aspi::kLibraryName);
    void* send = library ? os.find_entry(library, aspi::kSendCommandEntry) : nullptr;
    void* info = library ? os.find_entry(library, aspi::kSupportInfoEntry) : nullptr;
    if (send == nullptr || info == nullptr) {
        transport.tell({Notice::Kind::aspi_missing});
        return kAspiUnavailable;
    }
    transport.send_command = reinterpret_cast<aspi::SendASPI32CommandFn>(send);
    transport.support_info = reinterpret_cast<aspi::GetASPI32SupportInfoFn>(info);
    return 3;
}

int aspi_execute(Transport& transport, int adapter, int target, const std::uint8_t* cdb,
                 std::uint32_t cdb_length, std::uint8_t* sense, std::uint8_t* data,
                 std::uint32_t data_length, std::uint8_t direction_bit) {
    if (aspi_bind(transport) == kAspiUnavailable) return kAspiUnavailable;
    // CDBByte holds 16 bytes; a longer CDB is refused rather than cut.
    if (cdb_length > scsi::kLongestCdb) return -1;
    platform::Platform& os = transport.os;
    release_finished(transport);

    platform::Event event = os.create_event();
    if (event == nullptr) return kEventFailed;
    bool with_data = data != nullptr && data_length > 0;
    std::unique_ptr<AspiRequest> request = new_request(data_length, with_data);
    if (!request) {
        os.close_event(event);
        return aspi::SS_INSUFFICIENT_RESOURCES;
    }
    request->event = event;
    if (sense) std::memset(sense, kSenseFill, kSenseBufferSize);
    if (with_data) std::memcpy(request->buffer.get(), data, data_length);
    aspi::SRB_ExecSCSICmd& srb = request->srb;
    fill_record(srb, adapter, target, cdb, cdb_length, request->buffer.get(), data_length,
                direction_bit, event);

    transport.send_command(&srb);
    if (srb.SRB_Status == aspi::SS_PENDING &&
        os.wait_event(event, kCompletionWaitMs) == platform::WaitResult::signaled) {
        os.reset_event(event);
    }
    int status = srb.SRB_Status;
    if (status == aspi::SS_PENDING) {
        transport.unfinished.push_back(std::move(request));
        return status;
    }
    transport.last = outcome_of(srb);
    if (sense) std::memcpy(sense, srb.SenseArea, aspi::SENSE_LEN);
    if (with_data && direction_bit == aspi::SRB_DIR_IN) {
        std::memcpy(data, request->buffer.get(), data_length);
    }
    os.close_event(event);
    return status;
}

}  // namespace transport
