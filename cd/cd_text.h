// CD-Text as the lead-in carries it and READ TOC format 5 returns it: packs
// of 18 bytes (type, track, sequence number, block and character position,
// 12 bytes of text, CRC), made here from the strings of one block of
// ISO 8859-1 text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cd {

inline constexpr std::size_t kTextPackSize = 18;

// The kinds of text a disc and each track may have, in the order of their
// pack types (0x80 on).
enum class TextKind { title, performer, songwriter, composer, arranger, message };
inline constexpr std::size_t kTextKinds = 6;

struct TrackText {
    std::array<std::string, kTextKinds> kinds;
    std::string& operator[](TextKind kind) { return kinds[static_cast<std::size_t>(kind)]; }
    const std::string& operator[](TextKind kind) const {
        return kinds[static_cast<std::size_t>(kind)];
    }
};

struct CdText {
    int first_track = 1;
    TrackText disc;
    std::vector<TrackText> tracks;  // first_track on

    // Whether there is any text at all.
    bool empty() const;
};

// The packs of `text`: each kind that has a string anywhere, the disc's
// string and then each track's, each ended by a zero byte and cut into
// packs of 12; then the three size-information packs. None when there is
// no text, or more than one block of 256 packs can carry.
std::vector<std::uint8_t> encode_cd_text(const CdText& text);

}  // namespace cd
