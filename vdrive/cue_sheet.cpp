#include "vdrive/cue_sheet.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/address.h"
#include "vdrive/image.h"

namespace vdrive {

namespace {

// Splits a line into words; a double-quoted word may hold blanks.
std::vector<std::string> words_of(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
        } else if (line[i] == '"') {
            std::size_t end = line.find('"', i + 1);
            if (end == std::string_view::npos) end = line.size();
            words.emplace_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            std::size_t end = i;
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
            words.emplace_back(line.substr(i, end - i));
            i = end;
        }
    }
    return words;
}

// "MM:SS:FF" with two-digit seconds and frames in range; -1 otherwise.
std::int32_t frames_of(const std::string& text) {
    int m = 0, s = 0, f = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%d%c", &m, &s, &f, &tail) != 3) return -1;
    if (m < 0 || m > 99 || s < 0 || s >= cdkit::kSecondsPerMinute || f < 0 ||
        f >= cdkit::kFramesPerSecond)
        return -1;
    return (m * cdkit::kSecondsPerMinute + s) * cdkit::kFramesPerSecond + f;
}

// Commands that say nothing about where the data track's sectors are.
bool is_description(std::string_view command) {
    for (std::string_view known : {"CATALOG", "CDTEXTFILE", "FLAGS", "ISRC", "PERFORMER", "POSTGAP",
                                   "PREGAP", "REM", "SONGWRITER", "TITLE"})
        if (equal_ignoring_case(command, known)) return true;
    return false;
}

}  // namespace

bool parse_cue_sheet(std::string_view text, CueSheet& sheet, std::string& why) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    int files = 0;
    int tracks = 0;
    bool has_index_one = false;
    int line_number = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++line_number;
        std::vector<std::string> words = words_of(line);
        if (words.empty()) continue;
        const std::string& command = words[0];
        auto at_line = [&](const std::string& what) {
            why = what + " on line " + std::to_string(line_number);
            return false;
        };
        if (equal_ignoring_case(command, "FILE")) {
            if (words.size() != 3) return at_line("a FILE command without name and type");
            if (++files > 1) return at_line("a second FILE (one image file only)");
            if (!equal_ignoring_case(words[2], "BINARY"))
                return at_line("file type " + words[2] + " (only BINARY)");
            sheet.file = words[1];
        } else if (equal_ignoring_case(command, "TRACK")) {
            if (words.size() != 3) return at_line("a TRACK command without number and type");
            if (files == 0) return at_line("a TRACK before any FILE");
            if (++tracks > 1) return at_line("a second TRACK (one data track only)");
            if (equal_ignoring_case(words[2], "MODE1/2352")) {
                sheet.sector_size = kRawSectorSize;
            } else if (equal_ignoring_case(words[2], "MODE1/2048")) {
                sheet.sector_size = kCookedSectorSize;
            } else {
                return at_line("track type " + words[2] + " (only MODE1/2352 or MODE1/2048)");
            }
        } else if (equal_ignoring_case(command, "INDEX")) {
            if (words.size() != 3) return at_line("an INDEX command without number and time");
            if (tracks == 0) return at_line("an INDEX before any TRACK");
            std::int32_t frame = frames_of(words[2]);
            if (frame < 0) return at_line("INDEX time " + words[2] + " (not MM:SS:FF)");
            if (std::atoi(words[1].c_str()) == 1) {
                sheet.first_frame = frame;
                has_index_one = true;
            }
        } else if (!is_description(command)) {
            return at_line("unknown command " + command);
        }
    }
    if (tracks == 0) {
        why = "no TRACK in the sheet";
        return false;
    }
    if (!has_index_one) {
        why = "no INDEX 01 for its track";
        return false;
    }
    return true;
}

}  // namespace vdrive
