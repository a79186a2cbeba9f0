// A drive profile: how the image drive differs from the neutral drive it is
// by default, the ways real drives differ from one another in what they
// return. A profile is a small text file (docs/image-drive.md#drive-profiles)
// or one of the profiles built in; the default profile is the neutral drive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vdrive {

// What a read of a sector beyond the drive's reach gives.
enum class PastReach {
    error,   // ILLEGAL REQUEST, LOGICAL BLOCK ADDRESS OUT OF RANGE
    repeat,  // the last sector it reaches, again and again
    zeros,   // a block of zeros
};

// What READ CD with expected sector type CD-DA gives for a data sector.
enum class DataAsAudio {
    refuse,     // ILLEGAL REQUEST, ILLEGAL MODE FOR THIS TRACK
    as_is,      // the raw sector as it is
    scrambled,  // the raw sector as the disc holds it, scrambled
};

// 1x of a CD, in the kilobytes (1000 bytes) a second that drives report.
inline constexpr double kOneX = 176.4;
// The most a lead-in holds before LBA 0 (with track 1's pregap), and the
// first session's lead-out.
inline constexpr std::int32_t kMostLeadInReach = 4650;
inline constexpr std::int32_t kMostLeadOutReach = 6750;
// How far a read offset may reach: ten sectors of samples either way.
inline constexpr std::int32_t kMostReadOffset = 5880;

struct Profile {
    std::string name = "plain";
    // INQUIRY: padded with blanks to 8, 16 and 4 characters.
    std::string vendor = "CDKIT";
    std::string product = "IMAGE DRIVE";
    std::string revision = "1.0";
    // Samples (4 bytes each) the audio a read returns starts after (or,
    // negative, before) where the sector read begins.
    std::int32_t read_offset = 0;
    // Sectors before LBA 0 and after the last sector a read reaches.
    std::int32_t lead_in_reach = 0;
    std::int32_t lead_out_reach = 0;
    PastReach past_reach = PastReach::error;
    // The READ CD forms it takes: the C2 error field of 294 bytes and of 296
    // (with the block error byte); raw P-W, formatted Q and R-W subchannel.
    bool c2_294 = true;
    bool c2_296 = true;
    // Where the 296-byte form puts the block error byte and its pad byte:
    // before the 294 bytes of pointers, as MMC's READ CD has it, or after
    // them, as some drives do.
    bool block_error_first = true;
    bool raw_pw = true;
    bool formatted_q = true;
    bool rw = true;
    DataAsAudio data_as_audio = DataAsAudio::refuse;
    // The vendor command READ CDDA (0xD8).
    bool read_cdda = false;
    // Kilobytes a second it reads at most; 0 for no cap (and no pacing).
    std::uint16_t speed_cap = 0;

    bool operator==(const Profile&) const = default;
};

// Reads a profile's text: false with `why` ("line N: ...") for a line it
// cannot take. A line `like NAME` first starts from a built-in profile.
bool parse_profile(std::string_view text, Profile& profile, std::string& why);

// The built-in profile `name`; nullptr for none.
const Profile* builtin_profile(std::string_view name);
std::vector<std::string> builtin_profile_names();

}  // namespace vdrive
