// A cdrdao table of contents (.toc) and the files it names: what `cdrdao
// read-cd` writes, or what a user writes for `cdrdao write`, so that such a
// disc can be served. Told by its extension. Each track lists its data in
// order: stored runs of a file (DATAFILE, FILE, AUDIOFILE) and runs of zeros
// (ZERO, SILENCE, PREGAP); START marks index 1, INDEX the later ones counted
// from it, END the start of a post-gap (an index of its own). Sectors are
// served as cdrdao would write them: data stored without its header gets
// sync, header and error fields made; raw audio files hold samples most
// significant byte first unless SWAP says otherwise.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "cd/cd_text.h"
#include "common/paths.h"
#include "common/text.h"
#include "vdrive/formats.h"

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

bool is_octal(char c) {
    return c >= '0' && c <= '7';
}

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
                // \" is a quote, \ooo a byte in octal.
                if (text[i] == '\\' && i + 3 < text.size() && is_octal(text[i + 1]) &&
                    is_octal(text[i + 2]) && is_octal(text[i + 3])) {
                    token.text += static_cast<char>(
                        ((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')) &
                        0xFF);
                    i += 4;
                    continue;
                }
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

// A mode of cdrdao's: how its sectors are stored and served.
struct Mode {
    const char* name;
    TrackMode mode;  // as the TOC tells it
    Storage storage;
    std::int32_t size;  // bytes stored for each sector, without subchannel
    Blank blank;        // a ZERO run in this mode
    bool names_track;   // MODE0 names only a ZERO run
};
constexpr Mode kModes[] = {
    {"AUDIO", TrackMode::audio, Storage::raw, kRawSectorSize, Blank::audio, true},
    {"MODE0", TrackMode::mode1, Storage::generated, kMode2SectorSize, Blank::mode0, false},
    {"MODE1", TrackMode::mode1, Storage::mode1_cooked, kCookedSectorSize, Blank::mode1, true},
    {"MODE1_RAW", TrackMode::mode1, Storage::raw, kRawSectorSize, Blank::mode1, true},
    {"MODE2", TrackMode::mode2, Storage::mode2_cooked, kMode2SectorSize, Blank::mode2, true},
    {"MODE2_FORM1", TrackMode::mode2, Storage::form1_cooked, kCookedSectorSize, Blank::form1, true},
    {"MODE2_FORM2", TrackMode::mode2, Storage::form2_cooked, kForm2UserDataSize, Blank::form2,
     true},
    // cdrdao writes a blank of this mode as Form 1.
    {"MODE2_FORM_MIX", TrackMode::mode2, Storage::mode2_mixed, kMode2SectorSize, Blank::form1,
     true},
    {"MODE2_RAW", TrackMode::mode2, Storage::raw, kRawSectorSize, Blank::mode2, true},
};

const Mode* mode_named(const Token& token) {
    if (token.quoted) return nullptr;
    for (const Mode& known : kModes)
        if (token.text == known.name) return &known;
    return nullptr;
}

bool all_digits(const std::string& text) {
    return !text.empty() && text.size() <= 15 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What a plain number counts where a length or position stands.
enum class Unit {
    samples,  // of four bytes, 588 to a sector (audio files, SILENCE)
    bytes,    // of the run's sectors, subchannel included (DATAFILE, ZERO)
};

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) |
           static_cast<std::uint32_t>(p[3]) << 24;
}

// cdrdao takes a file named .wav for a WAVE file: its samples, least
// significant byte first, in its data chunk.
bool is_wave(const std::string& name) {
    return equal_ignoring_case(cdkit::extension_of(name), ".wav");
}

// Where the samples of the WAVE file at `path` (its RIFF header at byte
// `at`) begin, and how many bytes they are; false with `what` was wrong.
bool wave_samples(const platform::FileSystem& files, const std::string& path, std::int64_t at,
                  std::int64_t& data, std::int64_t& length, std::string& what) {
    constexpr int kMostChunks = 64;
    std::unique_ptr<platform::FileReader> file = files.open(path);
    std::uint8_t head[16];
    if (!file || !file->read_at(at, head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        what = "is no WAVE file";
        return false;
    }
    bool format = false;
    std::int64_t chunk = at + 12;
    for (int n = 0; n < kMostChunks && file->read_at(chunk, head, 8); ++n) {
        std::int64_t size = le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (size < 16 || !file->read_at(chunk + 8, head, 16) || (head[0] | head[1] << 8) != 1 ||
                (head[2] | head[3] << 8) != 2 || le32(head + 4) != 44100 ||
                (head[14] | head[15] << 8) != 16) {
                what = "is no WAVE file of 16-bit stereo samples at 44.1 kHz";
                return false;
            }
            format = true;
        } else if (std::memcmp(head, "data", 4) == 0 && format) {
            data = chunk + 8;
            length = size;
            return true;
        }
        chunk += 8 + size + (size & 1);
    }
    what = "is a WAVE file without its format and data";
    return false;
}

class Parser {
  public:
    Parser(const platform::FileSystem& files, const std::string& path, std::vector<Token> tokens,
           Image& image, std::string& why)
        : files_(files), path_(path), tokens_(std::move(tokens)), image_(image), why_(why) {}

    bool parse();

  private:
    bool at_end() const { return next_ >= tokens_.size(); }
    const Token& peek() const { return tokens_[next_]; }
    bool peek_is(const char* word) const {
        return !at_end() && !peek().quoted && peek().text == word;
    }
    bool peek_is_number() const {
        return !at_end() && !peek().quoted && !peek().text.empty() &&
               std::isdigit(static_cast<unsigned char>(peek().text[0])) != 0;
    }
    bool fail(const std::string& what) {
        int line = at_end() ? (tokens_.empty() ? 1 : tokens_.back().line) : peek().line;
        why_ = what + " on line " + std::to_string(line);
        return false;
    }
    bool skip_block();
    // CD_TEXT { LANGUAGE_MAP {...} LANGUAGE n { TITLE "..." ... } }: the
    // strings of language block 0 into `text`.
    bool cd_text(cd::TrackText& text);
    bool cd_text_language(cd::TrackText* text);
    // A time MM:SS:FF in sectors.
    bool msf(std::int64_t& frames);
    // A length or position: MM:SS:FF in sectors, or a plain number of
    // `unit`. `bytes` is set to the plain number's bytes, `frames` to whole
    // sectors of `block` bytes (-1 when the number is not whole sectors).
    bool amount(Unit unit, std::int32_t block, std::int64_t& frames, std::int64_t& bytes);
    // The same, which must be whole sectors.
    bool whole_sectors(Unit unit, std::int32_t block, std::int64_t& frames);
    // "#bytes" or "# bytes".
    bool offset(std::int64_t& bytes);
    bool track();
    bool begin_track();
    bool track_attribute(bool& known);
    bool track_data();
    bool pregap();
    bool start_or_end(bool end);
    bool end_track();
    bool named_file(Token& name, std::size_t& file, std::int64_t& file_size);
    bool audio_file();
    bool data_file();
    bool zeros(bool silence);
    bool add_run(const Extent& extent, std::int64_t frames);
    // The samples of WAVE file `file`, named by `name`, whose header stands
    // at `byte`: `byte` set to where they begin, `end` to where they end.
    bool wave_run(const Token& name, std::size_t file, std::int64_t& byte, std::int64_t& end);

    const platform::FileSystem& files_;
    const std::string& path_;
    std::vector<Token> tokens_;
    std::size_t next_ = 0;
    Image& image_;
    std::string& why_;

    // The track being read.
    const Mode* mode_ = nullptr;
    bool subchannel_ = false;
    bool packed_ = false;
    std::int32_t stride_ = 0;
    std::int32_t lba_ = 0;
    Track track_;
    std::int32_t track_start_ = 0;
    bool has_start_ = false;
    bool copy_ = false;                        // COPY, unless NO COPY came after it
    std::vector<std::int64_t> index_offsets_;  // from index 1
    std::vector<std::int64_t> end_offsets_;    // from the track's start

    cd::CdText text_;  // the disc's and each track's CD-Text
};

bool Parser::skip_block() {
    if (!peek_is("{")) return fail("a CD_TEXT item without its block");
    int depth = 0;
    do {
        if (at_end()) return fail("a CD_TEXT block without its end");
        if (!peek().quoted && peek().text == "{") ++depth;
        if (!peek().quoted && peek().text == "}") --depth;
        ++next_;
    } while (depth > 0);
    return true;
}

bool Parser::cd_text(cd::TrackText& text) {
    ++next_;
    if (!peek_is("{")) return fail("CD_TEXT without its block");
    ++next_;
    while (!peek_is("}")) {
        if (at_end()) return fail("a CD_TEXT block without its end");
        if (peek_is("LANGUAGE_MAP")) {
            ++next_;
            if (!skip_block()) return false;
        } else if (peek_is("LANGUAGE")) {
            ++next_;
            if (!peek_is_number()) return fail("a LANGUAGE without its number");
            bool first = peek().text == "0";
            if (!first && image_.notes.empty())
                image_.notes.push_back("its CD-Text in languages after the first is not served");
            ++next_;
            if (!cd_text_language(first ? &text : nullptr)) return false;
        } else {
            return fail("unknown keyword " + cdkit::printable(peek().text, 32) + " in CD_TEXT");
        }
    }
    ++next_;
    return true;
}

// The items of one language: KIND "string" or KIND { bytes }; the kinds a
// drive's packs give for each track kept in `text` (when it is the first
// language).
bool Parser::cd_text_language(cd::TrackText* text) {
    struct Kind {
        const char* word;
        cd::TextKind kind;
    };
    static constexpr Kind kKinds[] = {
        {"TITLE", cd::TextKind::title},           {"PERFORMER", cd::TextKind::performer},
        {"SONGWRITER", cd::TextKind::songwriter}, {"COMPOSER", cd::TextKind::composer},
        {"ARRANGER", cd::TextKind::arranger},     {"MESSAGE", cd::TextKind::message},
    };
    if (!peek_is("{")) return fail("a LANGUAGE without its block");
    ++next_;
    while (!peek_is("}")) {
        if (at_end() || peek().quoted) return fail("a LANGUAGE block without its end");
        std::string word = peek().text;
        ++next_;
        if (peek_is("{")) {
            if (!skip_block()) return false;
            continue;
        }
        if (at_end() || !peek().quoted)
            return fail(cdkit::printable(word, 32) + " without its text");
        for (const Kind& known : kKinds)
            if (text && word == known.word) (*text)[known.kind] = peek().text;
        ++next_;
    }
    ++next_;
    return true;
}

bool Parser::msf(std::int64_t& frames) {
    if (at_end() || peek().quoted) return fail("a time missing");
    const std::string& text = peek().text;
    int m = 0, s = 0, f = 0;
    char tail = 0;
    if (text.size() > 16 || std::sscanf(text.c_str(), "%d:%d:%d%c", &m, &s, &f, &tail) != 3 ||
        m < 0 || s < 0 || s > 59 || f < 0 || f > 74 ||
        !std::isdigit(static_cast<unsigned char>(text[0])))
        return fail("time " + cdkit::printable(text) + " (not MM:SS:FF)");
    frames = (static_cast<std::int64_t>(m) * 60 + s) * 75 + f;
    ++next_;
    return true;
}

bool Parser::amount(Unit unit, std::int32_t block, std::int64_t& frames, std::int64_t& bytes) {
    if (at_end() || peek().quoted) return fail("a length missing");
    const std::string& text = peek().text;
    if (text.find(':') != std::string::npos) {
        if (!msf(frames)) return false;
        bytes = frames * block;
        return true;
    }
    if (!all_digits(text))
        return fail("length " + cdkit::printable(text) + " (not MM:SS:FF or a number)");
    std::int64_t value = std::stoll(text);
    ++next_;
    if (unit == Unit::samples) {
        bytes = value * 4;
        frames = value % kSamplesPerFrame == 0 ? value / kSamplesPerFrame : -1;
    } else {
        bytes = value;
        frames = value % block == 0 ? value / block : -1;
    }
    return true;
}

bool Parser::whole_sectors(Unit unit, std::int32_t block, std::int64_t& frames) {
    std::string text = at_end() ? "" : cdkit::printable(peek().text);
    std::int64_t bytes = 0;
    if (!amount(unit, block, frames, bytes)) return false;
    if (frames < 0) {
        --next_;
        return fail(unit == Unit::samples
                        ? "a length of " + text + " samples, not whole sectors"
                        : "a length of " + text + " bytes, not whole sectors of " +
                              std::to_string(block));
    }
    return true;
}

bool Parser::offset(std::int64_t& bytes) {
    std::string digits = peek().text.substr(1);
    if (digits.empty()) {
        ++next_;
        if (at_end() || peek().quoted) return fail("an offset without its bytes");
        digits = peek().text;
    }
    if (!all_digits(digits)) return fail("offset " + cdkit::printable(digits) + " (not #bytes)");
    bytes = std::stoll(digits);
    ++next_;
    return true;
}

bool Parser::wave_run(const Token& name, std::size_t file, std::int64_t& byte, std::int64_t& end) {
    if (subchannel_) return fail("a WAVE file where subchannel follows each sector");
    std::int64_t data = 0, length = 0;
    std::string what;
    if (!wave_samples(files_, image_.files[file], byte, data, length, what))
        return fail("\"" + cdkit::printable(name.text) + "\" " + what);
    byte = data;
    end = std::min(end, data + length);
    return true;
}

bool Parser::add_run(const Extent& extent, std::int64_t frames) {
    if (frames <= 0) return true;
    if (lba_ + frames > kMostSectors) return fail("more sectors than a CD can address");
    Extent run = extent;
    run.first = lba_;
    run.count = static_cast<std::int32_t>(frames);
    image_.extents.push_back(run);
    lba_ += run.count;
    return true;
}

// The keyword and the quoted name after it, the file added to the image's.
bool Parser::named_file(Token& name, std::size_t& file, std::int64_t& file_size) {
    ++next_;
    if (at_end() || !peek().quoted) return fail("a file name missing");
    name = peek();
    ++next_;
    return add_sheet_file(files_, path_, name.text, name.line, image_, file, file_size, why_);
}

// FILE | AUDIOFILE "name" [SWAP] [#offset] start [length]: samples, most
// significant byte first unless SWAP; start and length in samples or MSF.
// A length of 0, or none, runs to the end of the file. cdrdao reads SWAP
// before the offset; it is taken after it too.
bool Parser::audio_file() {
    if (mode_->mode != TrackMode::audio) return fail("FILE or AUDIOFILE in a data track");
    Token name;
    std::size_t file = 0;
    std::int64_t file_size = 0;
    if (!named_file(name, file, file_size)) return false;
    bool swap = false, has_offset = false;
    std::int64_t byte = 0;
    while (true) {
        if (!swap && peek_is("SWAP")) {
            swap = true;
            ++next_;
        } else if (!has_offset && !at_end() && !peek().quoted && !peek().text.empty() &&
                   peek().text[0] == '#') {
            if (!offset(byte)) return false;
            has_offset = true;
        } else {
            break;
        }
    }
    // The samples of a WAVE file start after its header, which stands at the
    // offset.
    bool wave = is_wave(name.text);
    std::int64_t end = file_size;
    if (wave && !wave_run(name, file, byte, end)) return false;
    std::int64_t start_frames = 0, start_bytes = 0;
    if (!amount(Unit::samples, stride_, start_frames, start_bytes)) return false;
    // A start of whole sectors counts sectors of the track's stride (the
    // subchannel stored with each); samples between them are audio alone.
    if (start_frames >= 0) {
        start_bytes = start_frames * stride_;
    } else if (subchannel_) {
        --next_;
        return fail("a start within a sector where subchannel follows each");
    }
    byte += start_bytes;
    std::int64_t frames = 0;
    if (peek_is_number() && !whole_sectors(Unit::samples, stride_, frames)) return false;
    if (frames == 0) frames = (end - byte) / stride_;
    if (frames <= 0 || byte + frames * stride_ > end)
        return fail("\"" + cdkit::printable(name.text) + "\" ends before the run it should hold");
    Extent run{0, 0, Storage::raw, file, byte, stride_, subchannel_, wave == swap};
    run.subchannel_packed = packed_;
    return add_run(run, frames);
}

// DATAFILE "name" [#offset] [length]: sectors of the track's mode; a plain
// length counts bytes. Without a length the run takes the rest of the file.
bool Parser::data_file() {
    Token name;
    std::size_t file = 0;
    std::int64_t file_size = 0;
    if (!named_file(name, file, file_size)) return false;
    std::int64_t byte = 0;
    if (!at_end() && !peek().quoted && !peek().text.empty() && peek().text[0] == '#' &&
        !offset(byte))
        return false;
    bool audio = mode_->mode == TrackMode::audio;
    bool wave = audio && is_wave(name.text);
    std::int64_t end = file_size;
    if (wave && !wave_run(name, file, byte, end)) return false;
    std::int64_t frames = -1;
    if (peek_is_number() && !whole_sectors(Unit::bytes, stride_, frames)) return false;
    if (frames <= 0) frames = (end - byte) / stride_;
    if (frames <= 0 || byte + frames * stride_ > end)
        return fail("\"" + cdkit::printable(name.text) + "\" ends before the run it should hold");
    // Audio kept by cdrdao: most significant byte first, but for WAVE files.
    Extent run{0, 0, mode_->storage, file, byte, stride_, subchannel_, audio && !wave};
    run.subchannel_packed = packed_;
    return add_run(run, frames);
}

// SILENCE length | ZERO [mode] [subchannel] length.
bool Parser::zeros(bool silence) {
    ++next_;
    const Mode* mode = silence ? &kModes[0] : mode_;
    bool subchannel = !silence && subchannel_;
    if (!silence && !at_end() && mode_named(peek()) != nullptr) {
        mode = mode_named(peek());
        ++next_;
    }
    if (!silence && (peek_is("RW") || peek_is("RW_RAW"))) {
        subchannel = true;
        ++next_;
    }
    std::int64_t frames = 0;
    if (!whole_sectors(silence ? Unit::samples : Unit::bytes,
                       mode->size + (subchannel ? kSubchannelSize : 0), frames))
        return false;
    Extent run{0, 0, Storage::generated, 0, 0, 0, false};
    run.blank = mode->blank;
    return add_run(run, frames);
}

bool Parser::track() {
    if (!begin_track()) return false;
    while (!at_end() && !peek_is("TRACK")) {
        const Token& token = peek();
        if (token.quoted)
            return fail("\"" + cdkit::printable(token.text) + "\" where a keyword belongs");
        bool known = false;
        if (!track_attribute(known)) return false;
        if (!known && !track_data()) return false;
    }
    return end_track();
}

// TRACK mode [RW | RW_RAW]: the track's mode and what follows each sector.
bool Parser::begin_track() {
    ++next_;  // TRACK
    if (at_end()) return fail("a TRACK without its mode");
    mode_ = mode_named(peek());
    if (mode_ == nullptr || !mode_->names_track)
        return fail("track mode " + cdkit::printable(peek().text) +
                    " (only AUDIO, MODE1, MODE1_RAW, MODE2, MODE2_FORM1, MODE2_FORM2, "
                    "MODE2_FORM_MIX or MODE2_RAW)");
    ++next_;
    subchannel_ = peek_is("RW_RAW") || peek_is("RW");
    packed_ = peek_is("RW");
    if (subchannel_) ++next_;
    stride_ = mode_->size + (subchannel_ ? kSubchannelSize : 0);
    if (image_.tracks.size() >= static_cast<std::size_t>(kMostTracks))
        return fail("a track after track 99");
    track_ = Track{};
    track_.number = static_cast<int>(image_.tracks.size()) + 1;
    track_.mode = mode_->mode;
    track_.control = mode_->mode == TrackMode::audio ? 0 : kControlData;
    track_start_ = lba_;
    has_start_ = false;
    copy_ = false;
    index_offsets_.clear();
    end_offsets_.clear();
    return true;
}

// What the track's control bits, ISRC and CD-Text say; `known` false for a
// keyword that is none of them.
bool Parser::track_attribute(bool& known) {
    const std::string& word = peek().text;
    known = true;
    if (word == "NO") {
        ++next_;
        if (peek_is("COPY")) {
            copy_ = false;
        } else if (peek_is("PRE_EMPHASIS")) {
            track_.control &= static_cast<std::uint8_t>(~kControlPreEmphasis);
        } else {
            return fail("NO without COPY or PRE_EMPHASIS");
        }
        ++next_;
    } else if (word == "COPY") {
        copy_ = true;
        ++next_;
    } else if (word == "PRE_EMPHASIS") {
        track_.control |= kControlPreEmphasis;
        ++next_;
    } else if (word == "TWO_CHANNEL_AUDIO") {
        track_.control &= static_cast<std::uint8_t>(~kControlFourChannel);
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
        text_.tracks.resize(image_.tracks.size() + 1);
        if (!cd_text(text_.tracks.back())) return false;
    } else {
        known = false;
    }
    return true;
}

// The track's runs of sectors and the marks among them.
bool Parser::track_data() {
    const std::string word = peek().text;
    if (word == "PREGAP") return pregap();
    if (word == "ZERO" || word == "SILENCE") return zeros(word == "SILENCE");
    if (word == "FILE" || word == "AUDIOFILE") return audio_file();
    if (word == "DATAFILE") return data_file();
    if (word == "START" || word == "END") return start_or_end(word == "END");
    if (word == "INDEX") {
        ++next_;
        std::int64_t at = 0;
        if (!msf(at)) return false;
        index_offsets_.push_back(at);
        return true;
    }
    return fail("unknown keyword " + cdkit::printable(word, 32));
}

// PREGAP length: zeros of the track's own mode, then START.
bool Parser::pregap() {
    ++next_;
    std::int64_t frames = 0;
    if (!msf(frames)) return false;
    if (lba_ != track_start_ || has_start_) return fail("a PREGAP after the track's data");
    Extent run{0, 0, Storage::generated, 0, 0, 0, false};
    run.blank = mode_->blank;
    if (!add_run(run, frames)) return false;
    track_.first = lba_;
    has_start_ = true;
    return true;
}

// START or END [MM:SS:FF]: at a time from the track's start, or where its
// data so far ends.
bool Parser::start_or_end(bool end) {
    if (!end && has_start_) return fail("a second START or PREGAP");
    ++next_;
    std::int64_t at = lba_ - track_start_;
    if (!at_end() && !peek().quoted && peek().text.find(':') != std::string::npos && !msf(at))
        return false;
    if (end) {
        end_offsets_.push_back(at);
    } else {
        track_.first = track_start_ + static_cast<std::int32_t>(at);
        has_start_ = true;
    }
    return true;
}

// The track's extent and indexes, checked, and the track added.
bool Parser::end_track() {
    if (lba_ == track_start_) return fail("a track with no data");
    if (copy_) track_.control |= kControlCopyPermitted;
    track_.start = track_start_;
    if (!has_start_) track_.first = track_start_;
    track_.last = lba_ - 1;
    if (track_.first > track_.last) return fail("a START beyond the track's end");
    // A post-gap begins an index of its own.
    for (std::int64_t at : end_offsets_)
        index_offsets_.push_back(at - (track_.first - track_start_));
    if (index_offsets_.size() > 98) return fail("more than 98 INDEX and END in a track");
    std::sort(index_offsets_.begin(), index_offsets_.end());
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
        if (peek().quoted)
            return fail("\"" + cdkit::printable(word) + "\" where a keyword belongs");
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
            if (!cd_text(text_.disc)) return false;
        } else {
            return fail("unknown keyword " + cdkit::printable(word, 32));
        }
    }
    while (!at_end()) {
        if (!track()) return false;
    }
    if (image_.tracks.empty()) return fail("no TRACK");
    text_.tracks.resize(image_.tracks.size());
    if (!text_.empty()) {
        image_.cd_text = cd::encode_cd_text(text_);
        if (image_.cd_text.empty())
            image_.notes.push_back(
                "its CD-Text is more than a disc's lead-in holds, and is not served");
    }
    return true;
}

bool probe(const std::string& path, const platform::FileReader&) {
    return equal_ignoring_case(cdkit::extension_of(path), ".toc");
}

bool open(const platform::FileSystem& files, const std::string& path,
          const platform::FileReader& file, Image& image, std::string& why) {
    std::string text;
    if (!read_sheet(file, kLargestToc, text, why)) return false;
    std::vector<Token> tokens;
    if (!tokenize(text, tokens, why)) return false;
    std::string parse_why;
    if (!Parser(files, path, std::move(tokens), image, parse_why).parse()) {
        why = "is no table of contents the drive serves: " + parse_why;
        return false;
    }
    return true;
}

}  // namespace

const Format kTocFormat{"cdrdao table of contents", probe, open};

}  // namespace vdrive
