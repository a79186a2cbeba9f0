// The user backstore's ring as the kernel fills it, in memory: commands
// answered in place by the image drive, their data split over pieces of the
// data area, pads and task management skipped, and rings that break their
// own rules refused without a read outside the shared region.
#include <gtest/gtest.h>

#include <sys/uio.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/target/ring.h"
#include "tests/harness/process.h"
#include "tests/vdrive/test_images.h"
#include "tools/cdserve/cdserve.h"

namespace {

using Buffer = std::span<const std::span<std::uint8_t>>;
using Cdb = std::span<const std::uint8_t>;
using platform::linux_host::serve_ring;

constexpr std::size_t kRingOffset = 128;
constexpr std::size_t kRingSize = 4096;
constexpr std::size_t kDataOffset = kRingOffset + kRingSize;
constexpr std::size_t kMapSize = kDataOffset + 64 * 1024;
constexpr std::uint32_t kCmd = 1, kTmr = 2, kPad = 0;

// The shared region: mailbox at 0 (version 2, READ_LEN capable), the ring at
// 128, data after it.
class Ring {
  public:
    Ring() : map_(kMapSize, 0) {
        put16(0, 2);
        put16(2, 0x0F);
        put32(4, kRingOffset);
        put32(8, kRingSize);
    }

    // An entry of `op` with the CDB (stored with stale bytes after it) and
    // data pieces given as (offset in the data area, length); its offset in
    // the ring.
    std::size_t add(std::uint32_t op, std::vector<std::uint8_t> cdb,
                    std::vector<std::pair<std::size_t, std::size_t>> pieces = {},
                    std::size_t length = 0) {
        std::size_t at = head_;
        std::size_t body = 8 + 40 + pieces.size() * sizeof(iovec);
        if (length == 0) length = (std::max<std::size_t>(body, 112) + 7) / 8 * 8;
        put32(kRingOffset + at, static_cast<std::uint32_t>(length) | op);
        if (op == kCmd) {
            std::size_t cdb_at = kDataOffset + 60000 + at;
            cdb.resize(16, 0x79);  // what a ring holds after the block
            std::memcpy(map_.data() + cdb_at, cdb.data(), cdb.size());
            put32(kRingOffset + at + 8, static_cast<std::uint32_t>(pieces.size()));
            put64(kRingOffset + at + 24, cdb_at);
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                iovec v{reinterpret_cast<void*>(kDataOffset + pieces[i].first), pieces[i].second};
                std::memcpy(map_.data() + kRingOffset + at + 48 + i * sizeof v, &v, sizeof v);
            }
        }
        head_ = (head_ + length) % kRingSize;
        put32(12, static_cast<std::uint32_t>(head_));
        return at;
    }

    std::uint8_t status(std::size_t entry) const { return map_[kRingOffset + entry + 8]; }
    std::uint32_t read_length(std::size_t entry) const { return get32(kRingOffset + entry + 12); }
    std::uint8_t uflags(std::size_t entry) const { return map_[kRingOffset + entry + 7]; }
    std::string sense(std::size_t entry) const {
        return std::string(reinterpret_cast<const char*>(map_.data()) + kRingOffset + entry + 16,
                           18);
    }
    std::uint32_t tail() const { return get32(64); }
    std::string data(std::size_t at, std::size_t length) const {
        return std::string(reinterpret_cast<const char*>(map_.data()) + kDataOffset + at, length);
    }
    void set_data(std::size_t at, const std::vector<std::uint8_t>& bytes) {
        std::memcpy(map_.data() + kDataOffset + at, bytes.data(), bytes.size());
    }
    std::vector<std::uint8_t>& map() { return map_; }
    void put32(std::size_t at, std::uint32_t v) { std::memcpy(map_.data() + at, &v, 4); }
    void put64(std::size_t at, std::uint64_t v) { std::memcpy(map_.data() + at, &v, 8); }

  private:
    void put16(std::size_t at, std::uint16_t v) { std::memcpy(map_.data() + at, &v, 2); }
    std::uint32_t get32(std::size_t at) const {
        std::uint32_t v;
        std::memcpy(&v, map_.data() + at, 4);
        return v;
    }
    std::vector<std::uint8_t> map_;
    std::size_t head_ = 0;
};

class RingServe : public testing::Test {
  protected:
    void SetUp() override {
        harness::write_file(dir_.path() + "/disc.bin", vdrive_test::make_raw_image(20));
        auto disc = std::make_shared<vdrive::Disc>();
        std::string why;
        ASSERT_TRUE(vdrive::open_disc(platform::os_files(), dir_.path() + "/disc.bin", *disc, why))
            << why;
        drive_ = std::make_unique<vdrive::Drive>(std::move(disc));
    }
    bool serve(Ring& ring, std::size_t& answered) {
        return serve_ring(
            ring.map(),
            [&](Cdb cdb, Buffer buffer) { return cdserve::answer(*drive_, cdb, buffer); },
            answered);
    }
    harness::TempDir dir_;
    std::unique_ptr<vdrive::Drive> drive_;
};

TEST_F(RingServe, CommandsAnsweredInPlace) {
    Ring ring;
    std::size_t tur = ring.add(kCmd, {0x00, 0, 0, 0, 0, 0});
    std::size_t pad = ring.add(kPad, {}, {}, 64);
    // READ CD MSF of one sector and its subchannel, into two pieces of a
    // buffer larger than the transfer.
    std::size_t read =
        ring.add(kCmd, {0xB9, 0, 0, 0, 2, 3, 0, 2, 4, 0xF8, 1, 0}, {{0, 1000}, {4096, 2000}});
    std::size_t tmr = ring.add(kTmr, {}, {}, 16);
    std::size_t unknown = ring.add(kCmd, {0xFF, 0, 0, 0, 0, 0});
    std::size_t answered = 0;
    ASSERT_TRUE(serve(ring, answered));
    EXPECT_EQ(answered, 3u);
    EXPECT_EQ(ring.tail(), (unknown + 112) % kRingSize);
    (void)pad;
    (void)tmr;

    EXPECT_EQ(ring.status(tur), 0);
    EXPECT_EQ(ring.read_length(tur), 0u);
    EXPECT_EQ(ring.status(read), 0);
    EXPECT_EQ(ring.read_length(read), 2448u);
    EXPECT_TRUE(ring.uflags(read) & 0x02) << "the read length is given";
    std::string sector = vdrive_test::raw_sector(3);
    EXPECT_TRUE(ring.data(0, 1000) == sector.substr(0, 1000));
    EXPECT_TRUE(ring.data(4096, 1352) == sector.substr(1000));
    EXPECT_EQ(ring.status(unknown), 2);
    EXPECT_EQ(ring.sense(unknown),
              std::string(
                  "\x70\x00\x05\x00\x00\x00\x00\x0A\x00\x00\x00\x00\x20\x00\x00\x00\x00\x00", 18));
}

// A buffer in one piece is filled in place: what the command reads, and not
// a byte past it, whether the buffer is larger or smaller than the transfer.
TEST_F(RingServe, OnePieceFilledInPlace) {
    struct Row {
        const char* name;
        std::size_t room;
        std::uint32_t read_length;
    };
    const Row rows[] = {
        {"larger than two blocks", 5000, 4096},
        {"exactly two blocks", 4096, 4096},
        {"smaller than two blocks", 3000, 3000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ring ring;
        ring.set_data(0, std::vector<std::uint8_t>(8192, 0xEE));
        // READ (10) of LBAs 4 and 5: the user data of each raw sector.
        std::size_t read = ring.add(kCmd, {0x28, 0, 0, 0, 0, 4, 0, 0, 2, 0}, {{0, row.room}});
        std::size_t answered = 0;
        ASSERT_TRUE(serve(ring, answered));
        EXPECT_EQ(ring.status(read), 0);
        EXPECT_EQ(ring.read_length(read), row.read_length);
        std::string expected = vdrive_test::raw_sector(4).substr(16, 2048) +
                               vdrive_test::raw_sector(5).substr(16, 2048);
        EXPECT_TRUE(ring.data(0, row.read_length) == expected.substr(0, row.read_length));
        EXPECT_EQ(ring.data(row.read_length, 8192 - row.read_length),
                  std::string(8192 - row.read_length, '\xEE'));
    }
}

// What the kernel adds while a batch is answered is answered in the same
// pass: the server kicks the kernel once for all of it.
TEST_F(RingServe, EntriesAddedMeanwhileJoinTheBatch) {
    Ring ring;
    std::size_t first = ring.add(kCmd, {0x00, 0, 0, 0, 0, 0});
    std::size_t later = 0;
    std::size_t answered = 0;
    ASSERT_TRUE(serve_ring(
        ring.map(),
        [&](Cdb cdb, Buffer buffer) {
            if (later == 0) later = ring.add(kCmd, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {{0, 8}});
            return cdserve::answer(*drive_, cdb, buffer);
        },
        answered));
    EXPECT_EQ(answered, 2u);
    EXPECT_EQ(ring.tail(), (later + 112) % kRingSize);
    EXPECT_EQ(ring.status(first), 0);
    EXPECT_EQ(ring.status(later), 0);
    // READ CAPACITY: the last LBA of 20 sectors, blocks of 2048.
    EXPECT_EQ(ring.data(0, 8), std::string("\0\0\0\x13\0\0\x08\0", 8));
}

TEST_F(RingServe, DataOutReachesTheDrive) {
    Ring ring;
    // MODE SELECT (10) of page 01 with a retry count of 5, then MODE SENSE.
    ring.set_data(0, {0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x0A, 0x00, 0x05, 0, 0, 0, 0, 0, 0, 0, 0});
    std::size_t select = ring.add(kCmd, {0x55, 0x10, 0, 0, 0, 0, 0, 0, 20, 0}, {{0, 20}});
    std::size_t sense = ring.add(kCmd, {0x1A, 0, 0x01, 0, 16, 0}, {{8192, 16}});
    std::size_t answered = 0;
    ASSERT_TRUE(serve(ring, answered));
    EXPECT_EQ(ring.status(select), 0);
    EXPECT_EQ(ring.status(sense), 0);
    EXPECT_EQ(static_cast<int>(ring.data(8192, 16)[7]), 5);
}

TEST_F(RingServe, BrokenRingsAreRefused) {
    struct Row {
        const char* name;
        void (*spoil)(Ring&, std::size_t entry);
    };
    const Row rows[] = {
        {"entry longer than the ring",
         [](Ring& r, std::size_t e) { r.put32(kRingOffset + e, 8192 | kCmd); }},
        {"entry shorter than its header",
         [](Ring& r, std::size_t e) { r.put32(kRingOffset + e, 0 | kCmd); }},
        {"data outside the region",
         [](Ring& r, std::size_t e) { r.put64(kRingOffset + e + 48, kMapSize - 10); }},
        {"command block outside the region",
         [](Ring& r, std::size_t e) { r.put64(kRingOffset + e + 24, kMapSize + 100); }},
        {"more pieces than the entry holds",
         [](Ring& r, std::size_t e) { r.put32(kRingOffset + e + 8, 1000); }},
        {"head beyond the ring", [](Ring& r, std::size_t) { r.put32(12, kRingSize + 8); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ring ring;
        std::size_t entry = ring.add(kCmd, {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, {{0, 2048}});
        row.spoil(ring, entry);
        std::size_t answered = 0;
        EXPECT_FALSE(serve(ring, answered));
        EXPECT_EQ(answered, 0u);
    }
}

}  // namespace

namespace {

// Found by fuzz_ring: a pad entry as long as the whole ring, with the head
// elsewhere, brought the tail back to 0 at every step and never ended.
TEST(RingLoop, EntryAsLongAsTheRingIsRefused) {
    Ring ring;
    ring.put32(kRingOffset, static_cast<std::uint32_t>(kRingSize) | kPad);
    ring.put32(12, 8);  // the head
    std::size_t answered = 0;
    EXPECT_FALSE(serve_ring(
        ring.map(), [](Cdb, Buffer) { return scsi::good(); }, answered));
    EXPECT_EQ(answered, 0u);
}

}  // namespace

namespace {

// Found by fuzz_ring: entries that step over the head took the tail round
// the ring for ever.
TEST(RingLoop, EntryOverTheHeadIsRefused) {
    Ring ring;
    for (std::size_t at = 0; at < kRingSize; at += 16) ring.put32(kRingOffset + at, 16 | kPad);
    ring.put32(12, 8);  // the head, inside the first entry
    std::size_t answered = 0;
    EXPECT_FALSE(serve_ring(
        ring.map(), [](Cdb, Buffer) { return scsi::good(); }, answered));
}

}  // namespace
