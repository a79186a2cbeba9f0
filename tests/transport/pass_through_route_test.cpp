// One pass-through command on a device opened by path.
#include <cstring>

#include "tests/transport/transport_fixture.h"

namespace {

using namespace scsi_test;

constexpr std::uint32_t kRecord = sizeof(platform::SCSI_PASS_THROUGH_DIRECT);

class PassThroughRoute : public TransportTest {};

TEST_F(PassThroughRoute, OneRequestPerCommand) {
    fake.add_device("\\\\.\\X:").answer_scsi([](const scsi::Command& c) {
        return platform::answer_data(c, {0x11, 0x22});
    });
    std::uint8_t data[2448] = {};
    auto device = device_buffer("\\\\.\\X:");
    const std::vector<std::uint8_t> cdb = {0xB9, 0, 0, 0, 2, 0, 0, 2, 1, 0xF8, 1, 0};
    EXPECT_EQ(send(device, cdb, transport::kDataIn, nullptr, data, sizeof data), 1);
    EXPECT_EQ(data[1], 0x22);
    EXPECT_EQ(fake.ops(),
              (std::vector<platform::Op>{platform::Op::open, platform::Op::device_control,
                                         platform::Op::close}));

    platform::Call open = fake.calls_of(platform::Op::open)[0];
    EXPECT_EQ(open.name, "\\\\.\\X:");
    EXPECT_EQ(open.access, platform::kGenericRead | platform::kGenericWrite);
    EXPECT_EQ(open.share, platform::kShareRead | platform::kShareWrite);
    EXPECT_EQ(open.flags, 0u);
    platform::Call control = fake.calls_of(platform::Op::device_control)[0];
    EXPECT_EQ(control.code, 0x4D014u);
    EXPECT_EQ(control.input.size(), kRecord);
    EXPECT_EQ(control.length, 256u);
    platform::SCSI_PASS_THROUGH_DIRECT record = platform::pass_through_of(control);
    EXPECT_EQ(record.Length, kRecord);
    EXPECT_EQ(record.PathId, 6);
    EXPECT_EQ(record.TargetId, 6);
    EXPECT_EQ(record.Lun, 6);
    EXPECT_EQ(record.CdbLength, 12);
    EXPECT_EQ(record.SenseInfoLength, 256 - kRecord) << "sense asked for in what is left";
    EXPECT_EQ(record.DataIn, 1);
    EXPECT_EQ(record.DataTransferLength, 2448u);
    EXPECT_EQ(record.TimeOutValue, 90000u);
    EXPECT_EQ(record.DataBuffer, data);
    EXPECT_EQ(record.SenseInfoOffset, kRecord);
    EXPECT_EQ(std::vector<std::uint8_t>(record.Cdb, record.Cdb + 16),
              (std::vector<std::uint8_t>{0xB9, 0, 0, 0, 2, 0, 0, 2, 1, 0xF8, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(fake.open_handles(), 0);
}

TEST_F(PassThroughRoute, PathForms) {
    for (const char* path : {"/dev/sr0", "./disc.bin", "../disc.bin"}) {
        fake.add_device(path).answer_scsi([](const scsi::Command&) { return scsi::good(); });
        auto device = device_buffer(path);
        EXPECT_EQ(send(device, kTestUnitReady, transport::kDataOut), 1) << path;
        platform::SCSI_PASS_THROUGH_DIRECT record =
            platform::pass_through_of(fake.calls_of(platform::Op::device_control).back());
        EXPECT_EQ(record.DataIn, 0) << path;
    }
    EXPECT_TRUE(fake.calls_of(platform::Op::load_library).empty());
}

// A file that is no image the drive serves: the reason is printed the first
// time, and the device is reported as unopened every time.
TEST_F(PassThroughRoute, RefusedImageNamedOnce) {
    platform::FakeDevice& notes = fake.add_device("./notes.txt");
    notes.openable = false;
    notes.refusal = "is no disc image";
    auto device = device_buffer("./notes.txt");
    Printed run = printed([&] {
        int failed = 0;
        for (int i = 0; i < 3; ++i) failed += send(device, kTestUnitReady) == -1;
        return failed;
    });
    EXPECT_EQ(run.result, 3);
    EXPECT_EQ(run.err,
              "-ERR: ./notes.txt is no disc image\n"
              "-ERR: open device ./notes.txt\n"
              "-ERR: open device ./notes.txt\n"
              "-ERR: open device ./notes.txt\n");
}

// An image refused for what it holds would be refused at every later open:
// its reason alone is printed, and the probe gives up at once, without a
// pause, with a result that ends the caller's run.
TEST_F(PassThroughRoute, ImageRefusedForItsContentEndsTheRun) {
    platform::FakeDevice& sheet = fake.add_device("./bad.cue");
    sheet.openable = false;
    sheet.refusal = "names the image file \"DISC.BIN\" on line 1, which is not beside it";
    sheet.failure = platform::OpenFailure::image_content;
    auto device = device_buffer("./bad.cue");

    Printed sent = printed([&] { return send(device, kTestUnitReady); });
    EXPECT_EQ(sent.result, transport::kImageRefused);
    EXPECT_TRUE(transport::ends_run(sent.result));
    EXPECT_EQ(sent.err,
              "-ERR: ./bad.cue names the image file \"DISC.BIN\" on line 1, which is not beside "
              "it\n");

    Printed probed = printed([&] { return transport::wait_unit_ready(transport, device); });
    EXPECT_EQ(probed.result, transport::kImageRefused);
    EXPECT_EQ(probed.out, "") << "no bell";
    EXPECT_EQ(probed.err, "") << "the reason was given already";
    EXPECT_TRUE(fake.calls_of(platform::Op::sleep).empty());
    EXPECT_EQ(fake.calls_of(platform::Op::open).size(), 2u);
}

TEST_F(PassThroughRoute, CheckConditionFillsTheSenseBuffer) {
    fake.add_device("/dev/sr0").answer_scsi([](const scsi::Command&) {
        return platform::answer_sense(kNoMedium);
    });
    std::uint8_t sense[256];
    std::memset(sense, 0, sizeof sense);
    auto device = device_buffer("/dev/sr0");
    EXPECT_EQ(send(device, kTestUnitReady, transport::kDataIn, sense), -2);
    std::vector<std::uint8_t> expected(256, 0x55);
    std::copy(kNoMedium.begin(), kNoMedium.end(), expected.begin());
    EXPECT_EQ(std::vector<std::uint8_t>(sense, sense + 256), expected);

    // Without a sense buffer the command has failed all the same.
    EXPECT_EQ(send(device, kTestUnitReady), -2);
}

TEST_F(PassThroughRoute, StatusOtherThanGoodWithoutSense) {
    fake.add_device("/dev/sr0").answer_scsi([](const scsi::Command&) {
        return platform::answer_status(0x08);  // BUSY
    });
    std::uint8_t sense[256];
    auto device = device_buffer("/dev/sr0");
    EXPECT_EQ(send(device, kTestUnitReady, transport::kDataIn, sense), -2);
    EXPECT_EQ(sense[0], 0x55);
    EXPECT_EQ(sense[255], 0x55);
}

TEST_F(PassThroughRoute, Failures) {
    fake.add_device("/dev/sg1").answer_scsi([](const scsi::Command&) {
        return platform::request_fails();
    });
    fake.add_device("/dev/sr0").answer_scsi([](const scsi::Command&) { return scsi::good(); });

    auto failing = device_buffer("/dev/sg1");
    Printed request_failed = printed([&] { return send(failing, kTestUnitReady); });
    EXPECT_EQ(request_failed.result, -2);
    EXPECT_EQ(request_failed.err, "");
    EXPECT_EQ(fake.open_handles(), 0) << "closed whatever the request gave";

    auto absent = device_buffer("/dev/sr9");
    Printed not_opened = printed([&] { return send(absent, kTestUnitReady); });
    EXPECT_EQ(not_opened.result, -1);
    EXPECT_EQ(not_opened.err, "-ERR: open device /dev/sr9\n");

    auto device = device_buffer("/dev/sr0");
    std::size_t opens = fake.calls_of(platform::Op::open).size();
    Printed too_long = printed([&] { return send(device, std::vector<std::uint8_t>(17, 0)); });
    EXPECT_EQ(too_long.result, -1);
    EXPECT_EQ(too_long.err, "-ERR: invalid SRB_sz\n");
    EXPECT_EQ(fake.calls_of(platform::Op::open).size(), opens) << "the device is not opened";
    EXPECT_EQ(send(device, std::vector<std::uint8_t>(16, 0)), 1);
}

}  // namespace
