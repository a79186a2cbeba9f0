#include "vdrive/cue_sheet.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "cd/address.h"
#include "common/text.h"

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
    if (m < 0 || m > 99 || s < 0 || s >= cd::kSecondsPerMinute || f < 0 ||
        f >= cd::kFramesPerSecond)
        return -1;
    return (m * cd::kSecondsPerMinute + s) * cd::kFramesPerSecond + f;
}

// A decimal number of one or two digits in [low, high]; -1 otherwise.
int number_of(const std::string& text, int low, int high) {
    if (text.empty() || text.size() > 2) return -1;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value >= low && value <= high ? value : -1;
}

struct TrackType {
    const char* name;
    TrackMode mode;
    std::int32_t sector_size;
};
constexpr TrackType kTrackTypes[] = {
    {"AUDIO", TrackMode::audio, kRawSectorSize},
    {"MODE1/2352", TrackMode::mode1, kRawSectorSize},
    {"MODE1/2048", TrackMode::mode1, kCookedSectorSize},
    {"MODE2/2352", TrackMode::mode2, kRawSectorSize},
    {"MODE2/2336", TrackMode::mode2, kMode2SectorSize},
};

// The commands that give CD-Text, for the disc before the first TRACK and
// for a track after it.
struct TextCommand {
    const char* name;
    cd::TextKind kind;
};
constexpr TextCommand kTextCommands[] = {
    {"TITLE", cd::TextKind::title},           {"PERFORMER", cd::TextKind::performer},
    {"SONGWRITER", cd::TextKind::songwriter}, {"COMPOSER", cd::TextKind::composer},
    {"ARRANGER", cd::TextKind::arranger},     {"MESSAGE", cd::TextKind::message},
};

// Commands that say nothing about where sectors are.
bool is_description(std::string_view command) {
    for (std::string_view known :
         {"PERFORMER", "SONGWRITER", "TITLE", "REM", "ARRANGER", "COMPOSER", "MESSAGE", "DISC_ID",
          "GENRE", "TOC_INFO1", "TOC_INFO2", "UPC_EAN", "SIZE_INFO"})
        if (equal_ignoring_case(command, known)) return true;
    return false;
}

bool is_isrc(const std::string& text) {
    if (text.size() != 12) return false;
    for (std::size_t i = 0; i < 12; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        bool ok = i < 5 ? std::isdigit(c) || std::isupper(c) : std::isdigit(c);
        if (!ok) return false;
    }
    return true;
}

// Reads a sheet line by line into `sheet`: each command checked against what
// came before it.
class SheetReader {
  public:
    SheetReader(CueSheet& sheet, std::string& why) : sheet_(sheet), why_(why) {}

    // Line `number`, split into `words`; false with `why` when it is wrong.
    bool read_line(int number, std::vector<std::string> words);
    // Whether the sheet, read whole, has what a disc needs.
    bool finish();

  private:
    bool at_line(const std::string& what) {
        why_ = what + " on line " + std::to_string(line_);
        return false;
    }
    std::string word(std::size_t i) const { return cdkit::printable(words_[i]); }

    bool file();
    bool track();
    bool index();
    bool gap(const std::string& command);
    bool flags();
    bool catalog();
    bool isrc();
    bool session();
    bool text(cd::TextKind kind);
    bool cd_text_file();

    CueSheet& sheet_;
    std::string& why_;
    int line_ = 0;
    std::vector<std::string> words_;
    CueTrack* track_ = nullptr;  // the track the commands now describe
    int session_ = 1;            // the session the next track opens in
};

bool SheetReader::read_line(int number, std::vector<std::string> words) {
    line_ = number;
    words_ = std::move(words);
    const std::string& command = words_[0];
    if (equal_ignoring_case(command, "FILE")) return file();
    if (equal_ignoring_case(command, "TRACK")) return track();
    if (equal_ignoring_case(command, "INDEX")) return index();
    if (equal_ignoring_case(command, "PREGAP") || equal_ignoring_case(command, "POSTGAP"))
        return gap(command);
    if (equal_ignoring_case(command, "FLAGS")) return flags();
    if (equal_ignoring_case(command, "CATALOG")) return catalog();
    if (equal_ignoring_case(command, "ISRC")) return isrc();
    if (equal_ignoring_case(command, "REM") && words_.size() >= 2 &&
        equal_ignoring_case(words_[1], "SESSION"))
        return session();
    if (equal_ignoring_case(command, "CDTEXTFILE")) return cd_text_file();
    for (const TextCommand& known : kTextCommands)
        if (equal_ignoring_case(command, known.name)) return text(known.kind);
    if (!is_description(command))
        return at_line("unknown command " + cdkit::printable(command, 32));
    return true;
}

bool SheetReader::file() {
    if (words_.size() != 3) return at_line("a FILE command without name and type");
    if (equal_ignoring_case(words_[2], "WAVE") || equal_ignoring_case(words_[2], "MP3") ||
        equal_ignoring_case(words_[2], "AIFF"))
        return at_line("file type " + word(2) +
                       " (only BINARY: decode the audio into raw sectors first)");
    if (!equal_ignoring_case(words_[2], "BINARY") && !equal_ignoring_case(words_[2], "MOTOROLA"))
        return at_line("file type " + word(2) + " (only BINARY)");
    if (words_[1].empty()) return at_line("a FILE without a name");
    sheet_.files.push_back({words_[1], line_, equal_ignoring_case(words_[2], "MOTOROLA")});
    track_ = nullptr;
    return true;
}

bool SheetReader::track() {
    if (words_.size() != 3) return at_line("a TRACK command without number and type");
    if (sheet_.files.empty()) return at_line("a TRACK before any FILE");
    int number = number_of(words_[1], 1, kMostTracks);
    if (number < 0) return at_line("track number " + word(1) + " (not 1 to 99)");
    if (!sheet_.tracks.empty() && number != sheet_.tracks.back().number + 1)
        return at_line("track " + word(1) + " out of order");
    const TrackType* type = nullptr;
    for (const TrackType& known : kTrackTypes)
        if (equal_ignoring_case(words_[2], known.name)) type = &known;
    if (type == nullptr)
        return at_line("track type " + word(2) +
                       " (only AUDIO, MODE1/2352, MODE1/2048, MODE2/2352 or "
                       "MODE2/2336)");
    if (track_ != nullptr && track_->indexes.empty())
        return at_line("a TRACK before the INDEX 01 of the track before it");
    sheet_.tracks.push_back({});
    track_ = &sheet_.tracks.back();
    track_->number = number;
    track_->session = session_;
    track_->mode = type->mode;
    track_->sector_size = type->sector_size;
    track_->file = sheet_.files.size() - 1;
    track_->line = line_;
    return true;
}

bool SheetReader::index() {
    if (words_.size() != 3) return at_line("an INDEX command without number and time");
    if (track_ == nullptr) return at_line("an INDEX before any TRACK");
    int number = number_of(words_[1], 0, 99);
    if (number < 0) return at_line("index number " + word(1) + " (not 0 to 99)");
    std::int32_t frame = frames_of(words_[2]);
    if (frame < 0) return at_line("INDEX time " + word(2) + " (not MM:SS:FF)");
    std::vector<CueIndex>& indexes = track_->indexes;
    int expected = indexes.empty() ? -1 : indexes.back().number + 1;
    if (indexes.empty() ? number > 1 : number != expected)
        return at_line("index " + word(1) + " out of order");
    if (!indexes.empty() && frame < indexes.back().frame)
        return at_line("INDEX time " + word(2) + " before the index before it");
    // Index 1 may stand where index 0 does (a pregap of no length); an index
    // after it holds at least one sector, or index 1 would be none and the
    // index before it never seen.
    if (number >= 2 && frame == indexes.back().frame)
        return at_line("INDEX time " + word(2) + " at the index before it");
    // The first index of a track may not stand before the last one of the
    // track before it in the same file.
    if (indexes.empty() && sheet_.tracks.size() > 1) {
        const CueTrack& previous = sheet_.tracks[sheet_.tracks.size() - 2];
        if (previous.file == track_->file && frame < previous.indexes.back().frame)
            return at_line("INDEX time " + word(2) + " before the track before it");
    }
    indexes.push_back({number, frame});
    return true;
}

// PREGAP or POSTGAP: sectors that are not in the file.
bool SheetReader::gap(const std::string& command) {
    if (words_.size() != 2) return at_line("a " + command + " command without a time");
    if (track_ == nullptr) return at_line("a " + command + " before any TRACK");
    std::int32_t frames = frames_of(words_[1]);
    if (frames < 0) return at_line(command + " time " + word(1) + " (not MM:SS:FF)");
    if (equal_ignoring_case(command, "PREGAP")) {
        if (!track_->indexes.empty()) return at_line("a PREGAP after the track's INDEX");
        track_->pregap = frames;
    } else {
        track_->postgap = frames;
    }
    return true;
}

bool SheetReader::flags() {
    if (track_ == nullptr) return at_line("FLAGS before any TRACK");
    for (std::size_t i = 1; i < words_.size(); ++i) {
        if (equal_ignoring_case(words_[i], "DCP")) {
            track_->flags |= kControlCopyPermitted;
        } else if (equal_ignoring_case(words_[i], "4CH")) {
            track_->flags |= kControlFourChannel;
        } else if (equal_ignoring_case(words_[i], "PRE")) {
            track_->flags |= kControlPreEmphasis;
        } else if (!equal_ignoring_case(words_[i], "SCMS")) {
            return at_line("flag " + word(i) + " (only DCP, 4CH, PRE or SCMS)");
        }
    }
    return true;
}

bool SheetReader::catalog() {
    if (words_.size() != 2 || words_[1].size() != 13 ||
        !std::all_of(words_[1].begin(), words_[1].end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        return at_line("a CATALOG that is not 13 digits");
    sheet_.catalog = words_[1];
    return true;
}

bool SheetReader::isrc() {
    if (track_ == nullptr) return at_line("an ISRC before any TRACK");
    if (words_.size() != 2 || !is_isrc(words_[1]))
        return at_line("an ISRC that is not 5 letters or digits and 7 digits");
    track_->isrc = words_[1];
    return true;
}

// REM SESSION nn, as images of discs of several sessions write it before
// each session's first FILE or TRACK.
bool SheetReader::session() {
    int number = words_.size() == 3 ? number_of(words_[2], 1, kMostSessions) : -1;
    if (number < 0) return at_line("a REM SESSION without a session number of 1 to 99");
    int last = sheet_.tracks.empty() ? 1 : sheet_.tracks.back().session;
    bool opens_next = !sheet_.tracks.empty() && number == last + 1;
    if (number != session_ && !opens_next) return at_line("session " + word(2) + " out of order");
    session_ = number;
    return true;
}

// The rest of the line, quoted or not.
bool SheetReader::text(cd::TextKind kind) {
    std::string value;
    for (std::size_t i = 1; i < words_.size(); ++i) value += (i > 1 ? " " : "") + words_[i];
    (sheet_.tracks.empty() ? sheet_.text : sheet_.tracks.back().text)[kind] = value;
    return true;
}

bool SheetReader::cd_text_file() {
    if (words_.size() != 2 || words_[1].empty()) return at_line("a CDTEXTFILE without a name");
    sheet_.cd_text_file = words_[1];
    sheet_.cd_text_line = line_;
    return true;
}

bool SheetReader::finish() {
    if (sheet_.tracks.empty()) {
        why_ = "no TRACK in the sheet";
        return false;
    }
    for (const CueTrack& t : sheet_.tracks) {
        bool has_one = std::any_of(t.indexes.begin(), t.indexes.end(),
                                   [](const CueIndex& index) { return index.number == 1; });
        if (!has_one) {
            why_ = "no INDEX 01 for track " + std::to_string(t.number) + " on line " +
                   std::to_string(t.line);
            return false;
        }
    }
    if (session_ != sheet_.tracks.back().session) {
        why_ = "no TRACK in session " + std::to_string(session_);
        return false;
    }
    return true;
}

}  // namespace

bool parse_cue_sheet(std::string_view text, CueSheet& sheet, std::string& why) {
    sheet = CueSheet{};
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    SheetReader reader(sheet, why);
    int line_number = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++line_number;
        std::vector<std::string> words = words_of(line);
        if (words.empty()) continue;
        if (!reader.read_line(line_number, std::move(words))) return false;
    }
    return reader.finish();
}

}  // namespace vdrive
