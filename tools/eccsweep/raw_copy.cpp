#include "tools/eccsweep/raw_copy.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "cd/address.h"
#include "cd/sector.h"
#include "cd/subchannel.h"

namespace eccsweep {
namespace {

// Sectors gathered before each write.
constexpr std::int32_t kSectorsAWrite = 256;

// A cue sheet's M:S:F of a count of sectors from the start of its file.
std::string cue_time(std::int32_t sectors) {
    char text[40];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", sectors / cd::kFramesPerMinute,
                  sectors / cd::kFramesPerSecond % cd::kSecondsPerMinute,
                  sectors % cd::kFramesPerSecond);
    return text;
}

std::string two_digits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

const char* cue_mode(vdrive::TrackMode mode) {
    switch (mode) {
        case vdrive::TrackMode::audio:
            return "AUDIO";
        case vdrive::TrackMode::mode1:
            return "MODE1/2352";
        case vdrive::TrackMode::mode2:
            return "MODE2/2352";
    }
    return "MODE1/2352";
}

// The FLAGS line of a track's control nibble, or "" when none is set.
std::string flags_line(std::uint8_t control) {
    std::string flags;
    if (control & vdrive::kControlCopyPermitted) flags += " DCP";
    if (control & vdrive::kControlFourChannel) flags += " 4CH";
    if (control & vdrive::kControlPreEmphasis) flags += " PRE";
    return flags.empty() ? "" : "    FLAGS" + flags + "\n";
}

// An open file the copy writes, closed (and reported) once.
struct Output {
    std::FILE* file = nullptr;
    ~Output() {
        if (file) std::fclose(file);
    }
    bool open(const std::string& path, std::vector<std::string>& written) {
        file = std::fopen(path.c_str(), "wb");
        if (file) written.push_back(path);
        return file != nullptr;
    }
    bool write(const void* bytes, std::size_t size) {
        return std::fwrite(bytes, 1, size, file) == size;
    }
    bool close() {
        bool closed = std::fclose(file) == 0;
        file = nullptr;
        return closed;
    }
};

}  // namespace

bool keeps_layout(const vdrive::Format* format) {
    return format == &vdrive::kRawFormat || format == &vdrive::kCueFormat ||
           format == &vdrive::kCloneCdFormat || format == &vdrive::kTocFormat;
}

std::vector<SessionFile> session_files(const vdrive::Image& image) {
    std::vector<SessionFile> files;
    for (int session = 1; session <= image.sessions(); ++session) {
        auto first = std::find_if(image.tracks.begin(), image.tracks.end(),
                                  [&](const vdrive::Track& t) { return t.session == session; });
        files.push_back({session == 1 ? 0 : first->first, image.lead_out_of(session)});
    }
    return files;
}

std::string cue_sheet(const vdrive::Image& image, const std::vector<std::string>& names,
                      const std::string& cd_text) {
    std::vector<SessionFile> files = session_files(image);
    std::string sheet;
    if (!image.catalog.empty()) sheet += "CATALOG " + image.catalog + "\n";
    if (!cd_text.empty()) sheet += "CDTEXTFILE \"" + cd_text + "\"\n";
    int session = 0;
    for (const vdrive::Track& track : image.tracks) {
        if (track.session != session) {
            session = track.session;
            if (image.sessions() > 1) sheet += "REM SESSION " + two_digits(session) + "\n";
            sheet += "FILE \"" + names[static_cast<std::size_t>(session - 1)] + "\" BINARY\n";
        }
        std::int32_t file_first = files[static_cast<std::size_t>(session - 1)].first;
        sheet += "  TRACK " + two_digits(track.number) + " " + cue_mode(track.mode) + "\n";
        sheet += flags_line(track.control);
        if (!track.isrc.empty()) sheet += "    ISRC " + track.isrc + "\n";
        if (track.start < track.first && track.start >= file_first)
            sheet += "    INDEX 00 " + cue_time(track.start - file_first) + "\n";
        sheet += "    INDEX 01 " + cue_time(track.first - file_first) + "\n";
        for (std::size_t k = 0; k < track.indexes.size(); ++k)
            sheet += "    INDEX " + two_digits(static_cast<int>(k) + 2) + " " +
                     cue_time(track.indexes[k] - file_first) + "\n";
    }
    return sheet;
}

bool keeps_subchannel(const vdrive::Image& image) {
    return !image.subchannel_path.empty() ||
           std::any_of(image.extents.begin(), image.extents.end(),
                       [](const vdrive::Extent& e) { return e.subchannel_follows; });
}

bool write_raw_copy(const Dump& first, const std::vector<std::string>& data,
                    const std::string& subchannel, const std::string& cd_text,
                    const std::vector<std::int32_t>& changed,
                    const std::function<bool(std::int32_t, std::uint8_t*)>& fix,
                    std::vector<std::string>& written, std::string& why) {
    const vdrive::Image& image = first.image();
    std::vector<SessionFile> files = session_files(image);
    std::vector<std::uint8_t> sectors(static_cast<std::size_t>(kSectorsAWrite) * cd::kSectorSize);
    auto next_changed = changed.begin();
    for (std::size_t k = 0; k < files.size(); ++k) {
        Output out;
        if (!out.open(data[k], written)) {
            why = data[k] + " cannot be written";
            return false;
        }
        for (std::int32_t lba = files[k].first; lba < files[k].end;) {
            std::int32_t count = std::min(kSectorsAWrite, files[k].end - lba);
            for (std::int32_t n = 0; n < count; ++n, ++lba) {
                std::uint8_t* sector =
                    sectors.data() + static_cast<std::size_t>(n) * cd::kSectorSize;
                while (next_changed != changed.end() && *next_changed < lba) ++next_changed;
                bool repaired = next_changed != changed.end() && *next_changed == lba;
                if (!(repaired ? fix(lba, sector)
                               : vdrive::read_raw_sector(first.disc, lba, sector))) {
                    why = "sector " + std::to_string(lba) + " of " + first.path + " cannot be read";
                    return false;
                }
            }
            if (!out.write(sectors.data(), static_cast<std::size_t>(count) * cd::kSectorSize)) {
                why = data[k] + " cannot be written";
                return false;
            }
        }
        if (!out.close()) {
            why = data[k] + " cannot be written";
            return false;
        }
    }
    if (!subchannel.empty()) {
        Output out;
        if (!out.open(subchannel, written)) {
            why = subchannel + " cannot be written";
            return false;
        }
        // A block for every LBA, those between two sessions (which no drive
        // reads) left clear, as the copy's sheet reads its subchannel.
        std::uint8_t block[cd::kSubchannelBlockSize];
        for (std::int32_t lba = 0; lba < image.sectors; ++lba) {
            if (!vdrive::read_subchannel_block(first.disc, lba, block))
                std::fill(std::begin(block), std::end(block), std::uint8_t{0});
            if (!out.write(block, sizeof block)) {
                why = subchannel + " cannot be written";
                return false;
            }
        }
        if (!out.close()) {
            why = subchannel + " cannot be written";
            return false;
        }
    }
    if (!cd_text.empty()) {
        Output out;
        if (!out.open(cd_text, written) || !out.write(image.cd_text.data(), image.cd_text.size()) ||
            !out.close()) {
            why = cd_text + " cannot be written";
            return false;
        }
    }
    return true;
}

}  // namespace eccsweep
