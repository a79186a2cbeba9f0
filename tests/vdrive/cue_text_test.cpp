// A cue sheet's CD-Text, served by READ TOC format 5: made from its TITLE,
// PERFORMER and like lines (the disc's before the first TRACK, each track's
// after it), or the packs of its CDTEXTFILE as stored.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cd/cd_text.h"
#include "platform/memory_files.h"
#include "vdrive/disc.h"
#include "vdrive/drive.h"

namespace {

const std::string kTracks =
    "FILE \"audio.bin\" BINARY\n"
    "  TRACK 01 AUDIO\n"
    "    TITLE \"First Song\"\n"
    "    INDEX 01 00:00:00\n"
    "  TRACK 02 AUDIO\n"
    "    PERFORMER Someone Else\n"
    "    SONGWRITER \"W\"\n"
    "    INDEX 01 00:00:10\n";

std::string packs_of(const cd::CdText& text) {
    std::vector<std::uint8_t> packs = cd::encode_cd_text(text);
    return std::string(packs.begin(), packs.end());
}

std::string stored_packs() {
    std::string packs;
    for (int n = 0; n < 3; ++n) packs += std::string(18, static_cast<char>(0x80 + n));
    return packs;
}

cd::TrackText kinds(std::string title, std::string performer, std::string songwriter) {
    cd::TrackText text;
    text[cd::TextKind::title] = std::move(title);
    text[cd::TextKind::performer] = std::move(performer);
    text[cd::TextKind::songwriter] = std::move(songwriter);
    return text;
}

struct Row {
    const char* name;
    std::string sheet;
    std::string cdt;  // beside it as disc.cdt, when not empty
    std::string packs;
};

// What READ TOC format 5 returns after its 4-byte header; "" when it fails.
std::string served_cd_text(const Row& row) {
    platform::MemoryFiles files;
    files.put("/d/audio.bin", std::string(20 * 2352, '\0'));
    files.put("/d/disc.cue", row.sheet);
    if (!row.cdt.empty()) files.put("/d/disc.cdt", row.cdt);
    auto disc = std::make_shared<vdrive::Disc>();
    std::string why;
    EXPECT_TRUE(vdrive::open_disc(files, "/d/disc.cue", *disc, why)) << why;
    vdrive::Drive drive(std::move(disc));
    std::vector<std::uint8_t> cdb = {0x43, 0, 5, 0, 0, 0, 0, 0x10, 0, 0};
    std::vector<std::uint8_t> data(4096);
    scsi::Outcome reply = drive.execute({cdb, scsi::Direction::in, data, {}});
    if (reply.status != 0 || reply.transferred < 4) return "";
    return std::string(data.begin() + 4, data.begin() + reply.transferred);
}

TEST(CueCdText, ServedAsPacks) {
    cd::CdText text;
    text.disc = kinds("The Disc", "The Band", "");
    text.tracks = {kinds("First Song", "", ""), kinds("", "Someone Else", "W")};
    const std::string header = "TITLE \"The Disc\"\nPERFORMER \"The Band\"\n";
    for (const Row& row : {
             Row{"from its lines", header + kTracks, "", packs_of(text)},
             Row{"from its file", "CDTEXTFILE \"disc.cdt\"\n" + kTracks, stored_packs(),
                 stored_packs()},
             // As READ TOC returns them: length and two reserved bytes first.
             Row{"from its file with a header", "CDTEXTFILE \"disc.cdt\"\n" + kTracks,
                 std::string("\x00\x38\x00\x00", 4) + stored_packs(), stored_packs()},
             Row{"the file before the lines", header + "CDTEXTFILE disc.cdt\n" + kTracks,
                 stored_packs(), stored_packs()},
         }) {
        EXPECT_EQ(served_cd_text(row), row.packs) << row.name;
    }
}

TEST(CueCdText, RefusesAFileOfNoPacks) {
    platform::MemoryFiles files;
    files.put("/d/audio.bin", std::string(20 * 2352, '\0'));
    files.put("/d/disc.cdt", std::string(20, '\0'));
    files.put("/d/disc.cue", "CDTEXTFILE \"disc.cdt\"\n" + kTracks);
    vdrive::Disc disc;
    std::string why;
    EXPECT_FALSE(vdrive::open_disc(files, "/d/disc.cue", disc, why));
    EXPECT_EQ(why, "names \"disc.cdt\" as its CDTEXTFILE (line 1), which holds no CD-Text packs");
}

}  // namespace
