// The transport on the test double, with what it prints captured.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "aspi/double/fake_aspi.h"
#include "platform/double/fake_platform.h"
#include "tools/rawgrab/notices.h"
#include "transport/transport.h"

namespace scsi_test {

// A device string in a buffer with room for any address text.
inline std::vector<char> device_buffer(const std::string& text) {
    std::vector<char> buffer(std::max(text.size() + 1, transport::kAddressTextSize), '\0');
    std::copy(text.begin(), text.end(), buffer.begin());
    return buffer;
}

inline std::string text_of(const std::vector<char>& buffer) {
    return buffer.data();
}

struct Printed {
    int result;
    std::string out;
    std::string err;
};

template <typename Run>
Printed printed(Run run) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int result = run();
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    return {result, out, err};
}

inline const std::vector<std::uint8_t> kTestUnitReady(12, 0);
inline const std::vector<std::uint8_t> kInquiry = {0x12, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0};

// Fixed-format sense: NOT READY, MEDIUM NOT PRESENT (18 bytes).
inline const std::vector<std::uint8_t> kNoMedium = {0xF0, 0, 0x02, 0,    0, 0, 0, 0x0A, 0,
                                                    0,    0, 0,    0x3A, 0, 0, 0, 0,    0};

class TransportTest : public testing::Test {
  protected:
    int send(std::vector<char>& device, const std::vector<std::uint8_t>& cdb,
             char direction = transport::kDataIn, std::uint8_t* sense = nullptr,
             std::uint8_t* data = nullptr, std::uint32_t length = 0) {
        return transport::scsi_send(transport, device, cdb.data(),
                                    static_cast<std::uint32_t>(cdb.size()), sense, data, length,
                                    direction);
    }
    // The CDBs that reached scripted devices, in order.
    std::vector<std::vector<std::uint8_t>> cdbs_seen() const {
        std::vector<std::vector<std::uint8_t>> cdbs;
        for (const auto& command : fake.scsi_commands()) cdbs.push_back(command.cdb);
        return cdbs;
    }
    std::vector<std::string> targets_seen() const {
        std::vector<std::string> targets;
        for (const auto& command : fake.scsi_commands()) targets.push_back(command.target);
        return targets;
    }

    platform::FakePlatform fake;
    transport::Transport transport{fake, print_notice};
};

}  // namespace scsi_test
