// A cdrdao table of contents (.toc) and the files it names: what `cdrdao
// read-cd` writes, so that a disc read from this drive can be served again.
// Told by its extension. Each track lists its data in order: stored runs of a
// file (DATAFILE, FILE) and runs of zeros (ZERO, SILENCE, PREGAP); START marks
// index 1 and INDEX the later ones, counted from the track's start.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/address.h"
#include "vdrive/cue_sheet.h"
#include "vdrive/formats.h"

namespace fs = std::filesystem;

namespace vdrive {

namespace {

constexpr std::int64_t kLargestToc = 4 * 1024 * 1024;
constexpr std::int64_t kSamplesPerFrame = 588;
constexpr std::int32_t kSubchannelSize = 96;

struct Token {
    std::string text;
    bool quoted = false;
    int line = 0;
};

bool tokenize(const std::string& text, std::vector<Token>& tokens, std::string& why) {
    int line = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '"') {
            Token token{"", true, line};
            ++i;
            while (i < text.size() && text[i] != '"') {
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                if (text[i] == '\n') ++line;
                token.text += text[i++];
            }
            if (i == text.size()) {
                why =
                    "has a string without its closing quote on line " + std::to_string(token.line);
                return false;
            }
            ++i;
            tokens.push_back(token);
        } else if (c == '{' || c == '}' || c == ',') {
            tokens.push_back({std::string(1, c), false, line});
            ++i;
        } else {
            Token token{"", false, line};
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) &&
                   text[i] != '"' && text[i] != '{' && text[i] != '}' && text[i] != ',')
                token.text += text[i++];
            tokens.push_back(token);
        }
    }
    return true;
}

struct Mode {
    const char* name;
    TrackMode mode;
    Storage storage;
    std::int32_t size;
};
constexpr Mode kModes[] = {
    {"AUDIO", TrackMode::audio, Storage::raw, kRawSectorSize},
    {"MODE1", TrackMode::mode1, Storage::mode1_cooked, kCookedSectorSize},
    {"MODE1_RAW", TrackMode::mode1, Storage::raw, kRawSectorSize},
    {"MODE2", TrackMode::mode2, Storage::mode2_cooked, kMode2SectorSize},
    {"MODE2_FORM_MIX", TrackMode::mode2, Storage::mode2_cooked, kMode2SectorSize},
    {"MODE2_RAW", TrackMode::mode2, Storage::raw, kRawSectorSize},
};

class Parser {
  public:
    Parser(const std::string& path, std::vector<Token> tokens, Image& image, std::string& why)
        : path_(path), tokens_(std::move(tokens)), image_(image), why_(why) {}

    bool parse();

  private:
    bool at_end() const { return next_ >= tokens_.size(); }
    const Token& peek() const { return tokens_[next_]; }
    bool peek_is(const char* word) const {
        return !at_end() && !peek().quoted && peek().text == word;
    }
    bool fail(const std::string& what) {
        int line = at_end() ? (tokens_.empty() ? 1 : tokens_.back().line) : peek().line;
        why_ = what + " on line " + std::to_string(line);
        return false;
    }
    bool skip_block();
    // A length or position: MM:SS:FF, or a plain number of samples
    // (audio) or bytes (`bytes`); in sectors of the track.
    bool length(std::int64_t& frames, bool samples);
    bool track();
    bool stored_run(bool data_file);

    const std::string& path_;
    std::vector<Token> tokens_;
    std::size_t next_ = 0;
    Image& image_;
    std::string& why_;

    // The track being read.
    const Mode* mode_ = nullptr;
    bool subchannel_ = false;
    std::int32_t stride_ = 0;
    std::int32_t lba_ = 0;
    Track track_;
    std::int32_t track_start_ = 0;
    bool has_start_ = false;
    std::vector<std::int64_t> index_offsets_;
    std::size_t last_file_ = 0;
    std::int64_t last_end_byte_ = 0;
};

bool Parser::skip_block() {
    if (!peek_is("{")) return fail("CD_TEXT without its block");
    int depth = 0;
    do {
        if (at_end()) return fail("a CD_TEXT block without its end");
        if (!peek().quoted && peek().text == "{") ++depth;
        if (!peek().quoted && peek().text == "}") --depth;
        ++next_;
    } while (depth > 0);
    return true;
}

bool Parser::length(std::int64_t& frames, bool samples) {
    if (at_end() || peek().quoted) return fail("a length missing");
    const std::string& text = peek().text;
    if (text.find(':') != std::string::npos) {
        int m = 0, s = 0, f = 0;
        char tail = 0;
        if (std::sscanf(text.c_str(), "%d:%d:%d%c", &m, &s, &f, &tail) != 3 || m < 0 || s < 0 ||
            s > 59 || f < 0 || f > 74)
            return fail("length " + printable(text) + " (not MM:SS:FF)");
        frames = (static_cast<std::int64_t>(m) * 60 + s) * 75 + f;
    } else {
        if (text.empty() || text.size() > 12 ||
            !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return fail("length " + printable(text) + " (not MM:SS:FF or a number)");
        std::int64_t value = std::stoll(text);
        if (samples) {
            if (value % kSamplesPerFrame != 0)
                return fail("a length of " + text + " samples, not whole sectors");
            frames = value / kSamplesPerFrame;
        } else {
            frames = value;
        }
    }
    ++next_;
    return true;
}

// DATAFILE "name" [#offset] [length] | FILE "name" [#offset] start [length]
bool Parser::stored_run(bool data_file) {
    ++next_;
    if (at_end() || !peek().quoted) return fail("a file name missing");
    Token name = peek();
    ++next_;
    std::size_t file = 0;
    std::int64_t file_size = 0;
    if (!add_sheet_file(path_, name.text, name.line, image_, file, file_size, why_)) return false;
    std::int64_t offset = -1;
    if (!at_end() && !peek().quoted && !peek().text.empty() && peek().text[0] == '#') {
        const std::string digits = peek().text.substr(1);
        if (digits.empty() || digits.size() > 15 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return fail("offset " + printable(peek().text) + " (not #bytes)");
        offset = std::stoll(digits);
        ++next_;
    }
    // Without an offset a run continues where the last run of the same file
    // ended, as cdrdao writes consecutive tracks of one file.
    if (offset < 0) offset = file == last_file_ ? last_end_byte_ : 0;
    bool audio = mode_->mode == TrackMode::audio;
    auto starts_length = [&] {
        return !at_end() && !peek().quoted &&
               (std::isdigit(static_cast<unsigned char>(peek().text[0])) != 0);
    };
    if (!data_file) {
        std::int64_t start = 0;
        if (!length(start, audio)) return false;
        offset += start * stride_;
    }
    std::int64_t frames = -1;
    if (starts_length()) {
        // A plain number is samples for audio, bytes for a data file.
        bool bytes = data_file && !audio && peek().text.find(':') == std::string::npos;
        if (!length(frames, audio)) return false;
        if (bytes) {
            if (frames % stride_ != 0) return fail("a length that is not whole sectors");
            frames /= stride_;
        }
    }
    if (frames < 0) frames = (file_size - offset) / stride_;
    if (frames <= 0 || offset + frames * stride_ > file_size)
        return fail("\"" + printable(name.text) + "\" ends before the run it should hold");
    if (lba_ + frames > kMostSectors) return fail("more sectors than a CD can address");
    // cdrdao keeps audio samples most significant byte first.
    image_.extents.push_back(Extent{lba_, static_cast<std::int32_t>(frames), mode_->storage, file,
                                    offset, stride_, subchannel_, audio});
    lba_ += static_cast<std::int32_t>(frames);
    last_file_ = file;
    last_end_byte_ = offset + frames * stride_;
    return true;
}

bool Parser::track() {
    ++next_;  // TRACK
    if (at_end()) return fail("a TRACK without its mode");
    mode_ = nullptr;
    for (const Mode& known : kModes)
        if (!peek().quoted && peek().text == known.name) mode_ = &known;
    if (mode_ == nullptr)
        return fail("track mode " + printable(peek().text) +
                    " (only AUDIO, MODE1, MODE1_RAW, MODE2, MODE2_FORM_MIX or MODE2_RAW)");
    ++next_;
    subchannel_ = false;
    if (peek_is("RW_RAW")) {
        subchannel_ = true;
        ++next_;
    } else if (peek_is("RW")) {
        return fail("packed R-W subchannel (RW) (only RW_RAW)");
    }
    stride_ = mode_->size + (subchannel_ ? kSubchannelSize : 0);
    if (image_.tracks.size() >= static_cast<std::size_t>(kMostTracks))
        return fail("a track after track 99");
    track_ = Track{};
    track_.number = static_cast<int>(image_.tracks.size()) + 1;
    track_.mode = mode_->mode;
    track_.control = mode_->mode == TrackMode::audio ? 0 : kControlData;
    track_start_ = lba_;
    has_start_ = false;
    index_offsets_.clear();
    bool copy = false;
    while (!at_end() && !peek_is("TRACK")) {
        const Token& token = peek();
        const std::string& word = token.text;
        if (token.quoted) return fail("\"" + printable(word) + "\" where a keyword belongs");
        if (word == "NO") {
            ++next_;
            if (!peek_is("COPY") && !peek_is("PRE_EMPHASIS"))
                return fail("NO without COPY or PRE_EMPHASIS");
            ++next_;
        } else if (word == "COPY") {
            copy = true;
            ++next_;
        } else if (word == "PRE_EMPHASIS") {
            track_.control |= kControlPreEmphasis;
            ++next_;
        } else if (word == "TWO_CHANNEL_AUDIO") {
            ++next_;
        } else if (word == "FOUR_CHANNEL_AUDIO") {
            track_.control |= kControlFourChannel;
            ++next_;
        } else if (word == "ISRC") {
            ++next_;
            if (at_end() || !peek().quoted || peek().text.size() != 12)
                return fail("an ISRC that is not 12 characters in quotes");
            track_.isrc = peek().text;
            ++next_;
        } else if (word == "CD_TEXT") {
            ++next_;
            if (!skip_block()) return false;
            if (image_.notes.empty()) image_.notes.push_back("its CD-Text is not served");
        } else if (word == "PREGAP") {
            ++next_;
            std::int64_t frames = 0;
            if (!length(frames, false)) return false;
            if (lba_ != track_start_) return fail("a PREGAP after the track's data");
            if (frames > 0) {
                image_.extents.push_back(Extent{lba_, static_cast<std::int32_t>(frames),
                                                Storage::generated, 0, 0, 0, false});
                lba_ += static_cast<std::int32_t>(frames);
                track_.first = lba_;
                has_start_ = true;
            }
        } else if (word == "ZERO" || word == "SILENCE") {
            ++next_;
            for (const Mode& known : kModes)
                if (peek_is(known.name)) ++next_;
            if (peek_is("RW_RAW") || peek_is("RW")) ++next_;
            std::int64_t frames = 0;
            if (!length(frames, word == "SILENCE")) return false;
            if (frames > 0) {
                image_.extents.push_back(Extent{lba_, static_cast<std::int32_t>(frames),
                                                Storage::generated, 0, 0, 0, false});
                lba_ += static_cast<std::int32_t>(frames);
            }
        } else if (word == "DATAFILE" || word == "FILE" || word == "AUDIOFILE") {
            if (!stored_run(word == "DATAFILE")) return false;
        } else if (word == "START") {
            ++next_;
            std::int64_t at = lba_ - track_start_;
            if (!at_end() && !peek().quoted && peek().text.find(':') != std::string::npos) {
                if (!length(at, false)) return false;
            }
            track_.first = track_start_ + static_cast<std::int32_t>(at);
            has_start_ = true;
        } else if (word == "INDEX") {
            ++next_;
            std::int64_t at = 0;
            if (!length(at, false)) return false;
            index_offsets_.push_back(at);
        } else {
            return fail("unknown keyword " + printable(word, 32));
        }
    }
    if (lba_ == track_start_) return fail("a track with no data");
    if (copy) track_.control |= kControlCopyPermitted;
    track_.start = track_start_;
    if (!has_start_) track_.first = track_start_;
    track_.last = lba_ - 1;
    if (track_.first > track_.last) return fail("a START beyond the track's end");
    for (std::int64_t offset : index_offsets_) {
        std::int64_t at = track_.first + offset;
        if (at <= track_.first || at > track_.last) return fail("an INDEX outside its track");
        track_.indexes.push_back(static_cast<std::int32_t>(at));
    }
    image_.tracks.push_back(track_);
    return true;
}

bool Parser::parse() {
    while (!at_end() && !peek_is("TRACK")) {
        const std::string& word = peek().text;
        if (peek().quoted) return fail("\"" + printable(word) + "\" where a keyword belongs");
        if (word == "CD_DA" || word == "CD_ROM" || word == "CD_ROM_XA" || word == "CD_I") {
            ++next_;
        } else if (word == "CATALOG") {
            ++next_;
            if (at_end() || !peek().quoted || peek().text.size() != 13 ||
                !std::all_of(peek().text.begin(), peek().text.end(),
                             [](char c) { return c >= '0' && c <= '9'; }))
                return fail("a CATALOG that is not 13 digits in quotes");
            image_.catalog = peek().text;
            ++next_;
        } else if (word == "CD_TEXT") {
            ++next_;
            if (!skip_block()) return false;
            image_.notes.push_back("its CD-Text is not served");
        } else {
            return fail("unknown keyword " + printable(word, 32));
        }
    }
    while (!at_end()) {
        if (!track()) return false;
    }
    if (image_.tracks.empty()) return fail("no TRACK");
    return true;
}

bool probe(const std::string& path, const platform::FileReader&) {
    return equal_ignoring_case(fs::path(path).extension().string(), ".toc");
}

bool open(const std::string& path, const platform::FileReader& file, Image& image,
          std::string& why) {
    std::string text;
    if (!read_sheet(file, kLargestToc, text, why)) return false;
    std::vector<Token> tokens;
    if (!tokenize(text, tokens, why)) return false;
    std::string parse_why;
    if (!Parser(path, std::move(tokens), image, parse_why).parse()) {
        why = "is no table of contents the drive serves: " + parse_why;
        return false;
    }
    return true;
}

}  // namespace

const Format kTocFormat{"cdrdao table of contents", probe, open};

}  // namespace vdrive
