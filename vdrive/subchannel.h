// The subchannel of a sector, made up when the image comes without one, the
// way a pressed disc carries it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "cd/subchannel.h"
#include "vdrive/image.h"

namespace vdrive {

// Q in mode 1 for `lba` in `track`: its control and number, the index and
// the relative time from index 1 (counting down to it through the pregap),
// the absolute time LBA + 150, and the CRC.
void make_q(const Track& track, std::int32_t lba, std::uint8_t q[cd::kChannelSize]);
// Q in mode 2: the media catalogue number (13 digits) and the absolute frame.
void make_catalog_q(const std::string& catalog, std::uint8_t control, std::int32_t lba,
                    std::uint8_t q[cd::kChannelSize]);
// Q in mode 3: the track's ISRC (12 characters) and the absolute frame.
void make_isrc_q(const std::string& isrc, std::uint8_t control, std::int32_t lba,
                 std::uint8_t q[cd::kChannelSize]);

// The ISRC (12 characters) of a Q in mode 3, and the catalogue number (13
// digits) of a Q in mode 2, as make_isrc_q and make_catalog_q write them;
// false for a Q of another mode, a wrong CRC or characters no ISRC has.
bool isrc_of_q(const std::uint8_t q[cd::kChannelSize], std::string& isrc);
bool catalog_of_q(const std::uint8_t q[cd::kChannelSize], std::string& catalog);

// Which Q a drive reads at `lba`: the position, except that one sector in a
// hundred carries the catalogue number (where the disc has one) and another
// the track's ISRC (where an audio track has one).
void make_q_at(const Image& image, std::int32_t lba, std::uint8_t q[cd::kChannelSize]);

// The whole raw block for `lba`: P set through each pregap, Q from
// make_q_at, R to W zero.
void make_block(const Image& image, std::int32_t lba, std::uint8_t block[cd::kSubchannelBlockSize]);

// The block of a sector outside the disc's sectors. Before track 1's pregap,
// in the lead-in, Q is in mode 1 with track 00 and carries the first
// session's points of `toc` (its A0, A1, A2 and tracks, as READ TOC format
// 2 gives them), each in three blocks in turn, as writers record the lead-in,
// at a running time that counts up to 99:59:74 (with no TOC, track 1's
// point alone); from `image.sectors` on, in the lead-out, Q names track AA,
// index 01, and counts from the lead-out's start. P is clear. R-W is clear
// but in the lead-in of a disc with CD-Text, which carries its packs, four
// to a block, in turn.
void make_outside_block(const Image& image, std::int32_t lba,
                        std::uint8_t block[cd::kSubchannelBlockSize],
                        std::span<const TocEntry> toc = {});

}  // namespace vdrive
