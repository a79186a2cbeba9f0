// Device strings to routes: the list, names, addresses, paths and nothing;
// direction codes; the readiness probe; a missing ASPI library.
#include "tests/transport/transport_fixture.h"

namespace {

using namespace scsi_test;
using platform::inquiry_answer;

class Transport : public TransportTest {};

TEST_F(Transport, ListPrintsEveryAnsweringAddress) {
    aspi::FakeAspi aspi_lib(fake, 2);
    // A device with a long answer comes first; the next one answers with less
    // and its text must not pick up what the first left behind.
    std::vector<std::uint8_t> long_answer(96, 'X');
    long_answer[0] = 0x00;
    long_answer[4] = 91;
    aspi_lib.target(0, 1).inquiry = long_answer;
    std::vector<std::uint8_t> short_answer = {0x05, 0x80, 0x05, 0x32, 8,   0,
                                              0,    0,    'Q',  'E',  'M', 'U'};
    aspi_lib.target(0, 2).inquiry = short_answer;
    aspi_lib.target(1, 0).inquiry = inquiry_answer(5, "TEAC", "CD-532E", "1.0A");

    auto device = device_buffer("?");
    Printed run = printed([&] { return send(device, kTestUnitReady, 'x'); });
    EXPECT_EQ(run.result, 255);
    EXPECT_EQ(run.out,
              "\n"
              "0.1 <-- " +
                  std::string(88, 'X') +
                  " (0)\n"
                  "0.2 <-- QEMU (5)\n"
                  "1.0 <-- TEAC    CD-532E         1.0A (5)\n");
    EXPECT_EQ(run.err, "");
    // Every address is asked, whatever the number of adapters; the caller's
    // command is never sent.
    EXPECT_EQ(aspi_lib.sends().size(), 128u);
    EXPECT_EQ(cdbs_seen(), std::vector<std::vector<std::uint8_t>>(3, kInquiry));
    aspi::SRB_ExecSCSICmd first = aspi::srb_of(aspi_lib.sends()[0]);
    EXPECT_EQ(first.SRB_Flags, 0x48);
    EXPECT_EQ(std::uint32_t{first.SRB_BufLen}, 255u);
    EXPECT_EQ(first.SRB_CDBLen, 12);
}

TEST_F(Transport, ListWithoutAdapters) {
    aspi::FakeAspi aspi_lib(fake, 0);
    auto device = device_buffer("?");
    Printed run = printed([&] { return send(device, kTestUnitReady); });
    EXPECT_EQ(run.result, 255);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(aspi_lib.sends().empty());
}

TEST_F(Transport, NameFoundIsRewrittenAndNotSearchedAgain) {
    aspi::FakeAspi aspi_lib(fake, 2);
    aspi_lib.target(1, 0).inquiry = inquiry_answer(5, "TEAC", "CD-532E", "1.0A");
    auto device = device_buffer("TEAC");
    EXPECT_EQ(send(device, kTestUnitReady), 1);
    EXPECT_EQ(text_of(device), "1.0");
    EXPECT_EQ(cdbs_seen(), (std::vector<std::vector<std::uint8_t>>{kInquiry, kTestUnitReady}));
    EXPECT_EQ(aspi_lib.sends().size(), 10u) << "0.0 to 0.7, then 1.0 twice";

    EXPECT_EQ(send(device, kTestUnitReady), 1);
    EXPECT_EQ(aspi_lib.sends().size(), 11u);
    EXPECT_EQ(targets_seen(), (std::vector<std::string>{"1.0", "1.0", "1.0"}));
}

TEST_F(Transport, NameFoundOnAHighAdapter) {
    aspi::FakeAspi aspi_lib(fake, 16);
    aspi_lib.target(12, 3).inquiry = inquiry_answer(5, "TEAC", "CD-532E", "1.0A");
    auto device = device_buffer("TEA");  // a short name still gets room for "12.3"
    EXPECT_EQ(send(device, kTestUnitReady), 1);
    EXPECT_EQ(text_of(device), "12.3");
    std::size_t sent = aspi_lib.sends().size();
    EXPECT_EQ(send(device, kTestUnitReady), 1);
    EXPECT_EQ(aspi_lib.sends().size(), sent + 1) << "no second scan";
    EXPECT_EQ(targets_seen().back(), "12.3");
}

TEST_F(Transport, NameNotFoundIsScannedAtEveryCommand) {
    aspi::FakeAspi aspi_lib(fake, 2);
    aspi_lib.target(0, 0);  // answers INQUIRY with nothing
    auto device = device_buffer("SONY");
    EXPECT_EQ(send(device, kTestUnitReady), 1);
    EXPECT_EQ(send(device, kTestUnitReady), 1);
    EXPECT_EQ(text_of(device), "SONY");
    EXPECT_EQ(aspi_lib.sends().size(), 2u * 129u);
    EXPECT_EQ(cdbs_seen(), (std::vector<std::vector<std::uint8_t>>{kInquiry, kTestUnitReady,
                                                                   kInquiry, kTestUnitReady}));
    EXPECT_EQ(targets_seen().back(), "0.0");
}

TEST_F(Transport, AspiAddresses) {
    struct Row {
        const char* device;
        int adapter, target;
    } rows[] = {
        {"2.1", 2, 1}, {"x.3", 0, 3}, {"12.3", 12, 3}, {"1.0abc", 1, 0}, {"..", 0, 0},
    };
    aspi::FakeAspi aspi_lib(fake, 16);
    for (const Row& row : rows) {
        aspi_lib.target(row.adapter, row.target);
        auto device = device_buffer(row.device);
        std::size_t before = aspi_lib.sends().size();
        EXPECT_EQ(send(device, kTestUnitReady), 1) << row.device;
        auto sent = aspi_lib.sends();
        ASSERT_EQ(sent.size(), before + 1) << row.device << ": sent without a scan";
        aspi::SRB_ExecSCSICmd srb = aspi::srb_of(sent.back());
        EXPECT_EQ(srb.SRB_HaId, row.adapter) << row.device;
        EXPECT_EQ(srb.SRB_Target, row.target) << row.device;
        EXPECT_EQ(text_of(device), row.device);
    }
}

TEST_F(Transport, NoFormSendsNothing) {
    aspi::FakeAspi aspi_lib(fake, 2);
    for (const char* text : {"D:", "", "A"}) {
        auto device = device_buffer(text);
        EXPECT_EQ(send(device, kTestUnitReady), 0) << text;
    }
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(Transport, RefusedDirectionCodes) {
    aspi::FakeAspi aspi_lib(fake, 2);
    aspi_lib.target(1, 0).inquiry = inquiry_answer(5, "TEAC", "CD-532E", "1.0A");
    fake.add_device("/dev/sr0").answer_scsi([](const scsi::Command&) { return scsi::good(); });

    auto address = device_buffer("1.0");
    EXPECT_EQ(send(address, kTestUnitReady, 'b'), -1);
    auto path = device_buffer("/dev/sr0");
    EXPECT_EQ(send(path, kTestUnitReady, 'C'), -1);
    EXPECT_TRUE(fake.calls().empty()) << "nothing loaded, opened or sent";

    // A name is still searched for first.
    auto name = device_buffer("TEAC");
    EXPECT_EQ(send(name, kTestUnitReady, 'b'), -1);
    EXPECT_EQ(cdbs_seen(), std::vector<std::vector<std::uint8_t>>{kInquiry});
    EXPECT_EQ(text_of(name), "1.0");
}

TEST_F(Transport, WaitUnitReadyOnADeviceNeverReady) {
    aspi::FakeAspi aspi_lib(fake, 2);
    aspi_lib.target(1, 0).on_command = [](const scsi::Command&) {
        return platform::answer_sense(kNoMedium);
    };
    auto device = device_buffer("1.0");
    Printed run = printed([&] { return transport::wait_unit_ready(transport, device); });
    EXPECT_EQ(run.result, -2);
    EXPECT_EQ(run.out, "\a\a\a");
    EXPECT_EQ(cdbs_seen(), std::vector<std::vector<std::uint8_t>>(4, kTestUnitReady));
    auto pauses = fake.calls_of(platform::Op::sleep);
    ASSERT_EQ(pauses.size(), 4u);
    for (const auto& pause : pauses) EXPECT_EQ(pause.length, 600u);
    EXPECT_EQ(fake.now(), 2400u);
}

TEST_F(Transport, WaitUnitReadyUntilReady) {
    aspi::FakeAspi aspi_lib(fake, 2);
    int probes = 0;
    aspi_lib.target(1, 0).on_command = [&](const scsi::Command&) {
        return ++probes < 3 ? platform::answer_sense(kNoMedium) : scsi::good();
    };
    auto device = device_buffer("1.0");
    Printed run = printed([&] { return transport::wait_unit_ready(transport, device); });
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.out, "\a");
    EXPECT_EQ(fake.calls_of(platform::Op::sleep).size(), 2u);
}

TEST_F(Transport, WaitUnitReadyOnTheList) {
    aspi::FakeAspi aspi_lib(fake, 1);
    aspi_lib.target(0, 0).inquiry = inquiry_answer(5, "TEAC", "CD-532E", "1.0A");
    auto device = device_buffer("?");
    Printed run = printed([&] { return transport::wait_unit_ready(transport, device); });
    EXPECT_EQ(run.result, 255);
    EXPECT_EQ(run.out, "\n0.0 <-- TEAC    CD-532E         1.0A (5)\n");
    EXPECT_TRUE(fake.calls_of(platform::Op::sleep).empty());
}

TEST_F(Transport, MissingAspiLibrary) {
    fake.add_device("/dev/sr0").answer_scsi([](const scsi::Command&) { return scsi::good(); });
    auto path = device_buffer("/dev/sr0");
    Printed by_path = printed([&] { return send(path, kTestUnitReady); });
    EXPECT_EQ(by_path.result, 1);
    EXPECT_EQ(by_path.err, "");
    EXPECT_TRUE(fake.calls_of(platform::Op::load_library).empty());

    for (const char* text : {"?", "TEAC", "1.0"}) {
        auto device = device_buffer(text);
        Printed run = printed([&] { return transport::wait_unit_ready(transport, device); });
        EXPECT_EQ(run.result, transport::kAspiUnavailable) << text;
        EXPECT_EQ(run.out, "") << text;
        EXPECT_EQ(run.err, "-ERR:ASPI32 library not found\a\n") << text;
    }
    EXPECT_TRUE(fake.calls_of(platform::Op::sleep).empty()) << "no probe is retried";
}

TEST_F(Transport, AspiLibraryWithoutAnEntryPoint) {
    aspi::FakeAspi aspi_lib(fake, 2);
    aspi_lib.library.entries.erase(aspi::kSupportInfoEntry);
    auto device = device_buffer("1.0");
    Printed run = printed([&] { return send(device, kTestUnitReady); });
    EXPECT_EQ(run.result, transport::kAspiUnavailable);
    EXPECT_EQ(run.err, "-ERR:ASPI32 library not found\a\n");
    EXPECT_TRUE(aspi_lib.sends().empty());
}

}  // namespace
