#include "tools/eccsweep/output.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "cd/sector.h"
#include "platform/file_copy.h"
#include "platform/file_reader.h"
#include "tools/eccsweep/raw_copy.h"
#include "vdrive/image.h"

namespace fs = std::filesystem;

namespace eccsweep {
namespace {

constexpr std::size_t kCopyChunk = 4 << 20;
// What one call of the system's copy is asked for.
constexpr std::int64_t kSystemPiece = 1 << 30;

// Whether two names are one file: the same file when both exist, else the
// same path once made absolute.
bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec) && !ec) return true;
    fs::path x = fs::weakly_canonical(fs::absolute(a, ec), ec);
    fs::path y = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return x == y;
}

std::vector<std::string> inputs_of(const std::vector<Dump>& dumps) {
    std::vector<std::string> inputs;
    for (const Dump& dump : dumps) {
        inputs.push_back(dump.path);
        for (const std::string& file : dump.image().files) inputs.push_back(file);
        if (!dump.image().subchannel_path.empty()) inputs.push_back(dump.image().subchannel_path);
        if (!dump.c2_path.empty()) inputs.push_back(dump.c2_path);
    }
    return inputs;
}

std::string made_sheet(const Dump& first, const std::string& data_name) {
    const char* type =
        first.image().tracks.front().mode == vdrive::TrackMode::mode2 ? "MODE2/2352" : "MODE1/2352";
    return "FILE \"" + data_name + "\" BINARY\n  TRACK 01 " + type + "\n    INDEX 01 00:00:00\n";
}

bool read_whole(const std::string& path, std::string& text) {
    std::unique_ptr<platform::FileReader> file = platform::open_file_reader(path);
    if (!file) return false;
    text.assign(static_cast<std::size_t>(file->size()), '\0');
    return file->read_at(0, text.data(), text.size());
}

// Moves `length` bytes from the position of `from` to that of `to`: inside
// the system where it copies between the two files (the bytes never pass
// through here, and a file system that shares blocks shares them), through
// `buffer` for what it leaves. False when fewer can be read or written.
bool move_bytes(std::FILE* from, std::FILE* to, std::int64_t length, std::vector<char>& buffer) {
    bool system_copies = true;
    while (length > 0) {
        std::size_t piece = static_cast<std::size_t>(std::min<std::int64_t>(length, kSystemPiece));
        std::size_t moved = system_copies ? platform::copy_in_system(from, to, piece) : 0;
        if (moved == 0) {
            system_copies = false;
            if (buffer.empty()) buffer.resize(kCopyChunk);
            moved = std::min(piece, buffer.size());
            if (std::fread(buffer.data(), 1, moved, from) != moved ||
                std::fwrite(buffer.data(), 1, moved, to) != moved)
                return false;
        }
        length -= static_cast<std::int64_t>(moved);
    }
    return true;
}

// Both ends of a copy, unbuffered, so that the system's copy and this
// program's reads and writes meet the files at the same positions.
struct CopyEnds {
    std::FILE* from = nullptr;
    std::FILE* to = nullptr;
    ~CopyEnds() {
        if (from) std::fclose(from);
        if (to) std::fclose(to);
    }
    bool open_from(const std::string& source) {
        from = std::fopen(source.c_str(), "rb");
        return from && std::setvbuf(from, nullptr, _IONBF, 0) == 0;
    }
    bool open_to(const std::string& target) {
        to = std::fopen(target.c_str(), "wb");
        return to && std::setvbuf(to, nullptr, _IONBF, 0) == 0;
    }
    bool close() {
        bool closed = std::fclose(to) == 0;
        to = nullptr;
        return closed;
    }
};

// A repaired sector's stored bytes and where they go in their file.
struct Patch {
    std::int64_t offset = 0;
    std::int32_t lba = 0;
    Span span;
};

// Copies `source` (of `size` bytes) to `target` with the patches (in
// order of offset, none overlapping) written in their places: the spans
// between them copied, the patches written once. `written` gets `target`
// once it is made.
bool copy_patched(const std::string& source, std::int64_t size, const std::string& target,
                  const std::vector<Patch>& patches,
                  const std::function<bool(std::int32_t, std::uint8_t*)>& fix,
                  std::vector<std::string>& written, std::string& why) {
    CopyEnds ends;
    if (!ends.open_to(target)) {
        why = target + " cannot be written";
        return false;
    }
    written.push_back(target);
    if (!ends.open_from(source)) {
        why = source + " cannot be copied to " + target;
        return false;
    }
    std::vector<char> buffer;
    std::uint8_t frame[cd::kSectorSize];
    std::int64_t at = 0;
    for (const Patch& patch : patches) {
        if (!move_bytes(ends.from, ends.to, patch.offset - at, buffer)) {
            why = source + " cannot be copied to " + target;
            return false;
        }
        if (!fix(patch.lba, frame)) {
            why = "sector " + std::to_string(patch.lba) + " cannot be read again";
            return false;
        }
        // The old bytes are read past rather than sought over: the stream
        // does not see the system's copy move the file's position.
        auto length = static_cast<std::int64_t>(patch.span.size);
        std::uint8_t old_bytes[cd::kSectorSize];
        if (std::fread(old_bytes, 1, patch.span.size, ends.from) != patch.span.size) {
            why = source + " cannot be copied to " + target;
            return false;
        }
        if (std::fwrite(frame + patch.span.first, 1, patch.span.size, ends.to) != patch.span.size) {
            why = target + " cannot be written";
            return false;
        }
        at = patch.offset + length;
    }
    if (!move_bytes(ends.from, ends.to, size - at, buffer) || !ends.close()) {
        why = source + " cannot be copied to " + target;
        return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> OutputPlan::files() const {
    std::vector<std::string> all{sheet};
    all.insert(all.end(), data.begin(), data.end());
    if (!subchannel.empty()) all.push_back(subchannel);
    if (!cd_text.empty()) all.push_back(cd_text);
    return all;
}

bool is_input(const std::vector<Dump>& dumps, const std::string& path) {
    std::vector<std::string> inputs = inputs_of(dumps);
    return std::any_of(inputs.begin(), inputs.end(),
                       [&](const std::string& input) { return same_file(input, path); });
}

bool plan_output(const std::vector<Dump>& dumps, const std::string& requested, OutputPlan& plan,
                 std::string& why) {
    const Dump& first = dumps.front();
    fs::path in(first.path);
    fs::path out = requested.empty() ? in.parent_path() /
                                           (in.stem().string() + ".fixed" + in.extension().string())
                                     : fs::path(requested);
    std::string base = (out.parent_path() / out.stem()).string();
    const std::vector<std::string>& files = first.image().files;
    plan = OutputPlan{};
    if (!keeps_layout(first.format)) {
        plan.raw_copy = true;
        plan.sheet = base + ".cue";
        std::size_t sessions = session_files(first.image()).size();
        for (std::size_t k = 0; k < sessions; ++k)
            plan.data.push_back(base + (sessions == 1 ? "" : "." + std::to_string(k + 1)) + ".bin");
        if (keeps_subchannel(first.image())) plan.subchannel = base + ".sub";
        if (!first.image().cd_text.empty()) plan.cd_text = base + ".cdt";
    } else if (first.format == &vdrive::kRawFormat) {
        if (vdrive::equal_ignoring_case(out.extension().string(), ".cue")) {
            plan.sheet = out.string();
            plan.data = {base + ".bin"};
        } else {
            plan.sheet = base + ".cue";
            plan.data = {out.string()};
        }
    } else {
        plan.sheet = out.string();
        for (std::size_t k = 0; k < files.size(); ++k) {
            std::string number = files.size() == 1 ? "" : "." + std::to_string(k + 1);
            plan.data.push_back(base + number + fs::path(files[k]).extension().string());
        }
    }
    if (!plan.raw_copy && !first.image().subchannel_path.empty()) plan.subchannel = base + ".sub";

    std::vector<std::string> all = plan.files();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (is_input(dumps, all[i])) {
            why = "the repaired image would be written over " + all[i] +
                  ", a file of an input (--output names another place)";
            return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (same_file(all[i], all[j])) {
                why = "the repaired image would write " + all[i] +
                      " twice (--output names its sheet, or for raw sectors its data file)";
                return false;
            }
        }
    }
    return true;
}

std::string rename_files(const platform::FileSystem& files, const std::string& text,
                         const std::string& sheet_path, const vdrive::Image& image,
                         const std::vector<std::string>& names) {
    std::string directory = fs::path(sheet_path).parent_path().string();
    std::string result;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        at = end;
        std::size_t word = line.find_first_not_of(" \t");
        std::size_t word_end = line.find_first_of(" \t", word);
        std::size_t name = line.find_first_not_of(" \t", word_end);
        if (word == std::string::npos || word_end == std::string::npos ||
            name == std::string::npos) {
            result += line;
            continue;
        }
        std::string command = line.substr(word, word_end - word);
        if (!vdrive::equal_ignoring_case(command, "FILE") &&
            !vdrive::equal_ignoring_case(command, "DATAFILE") &&
            !vdrive::equal_ignoring_case(command, "AUDIOFILE")) {
            result += line;
            continue;
        }
        std::size_t name_end;
        std::string written;
        if (line[name] == '"') {
            name_end = line.find('"', name + 1);
            if (name_end == std::string::npos) {
                result += line;
                continue;
            }
            written = line.substr(name + 1, name_end - name - 1);
            ++name_end;
        } else {
            name_end = std::min(line.find_first_of(" \t\r\n", name), line.size());
            written = line.substr(name, name_end - name);
        }
        std::string path = vdrive::find_beside(files, directory, written);
        auto known = std::find(image.files.begin(), image.files.end(), path);
        if (path.empty() || known == image.files.end()) {
            result += line;
            continue;
        }
        const std::string& renamed = names[static_cast<std::size_t>(known - image.files.begin())];
        result += line.substr(0, name) + "\"" + renamed + "\"" + line.substr(name_end);
    }
    return result;
}

bool write_output(const OutputPlan& plan, const Dump& first,
                  const std::vector<std::int32_t>& changed,
                  const std::function<bool(std::int32_t, std::uint8_t*)>& fix, std::string& why) {
    const vdrive::Image& image = first.image();
    std::vector<std::string> written;
    auto fail = [&](const std::string& what) {
        why = what;
        std::error_code ec;
        for (const std::string& file : written) fs::remove(file, ec);
        return false;
    };

    if (plan.raw_copy) {
        std::vector<std::string> names;
        for (const std::string& file : plan.data)
            names.push_back(fs::path(file).filename().string());
        std::string cd_text =
            plan.cd_text.empty() ? "" : fs::path(plan.cd_text).filename().string();
        std::string failure;
        if (!write_raw_copy(first, plan.data, plan.subchannel, plan.cd_text, changed, fix, written,
                            failure))
            return fail(failure);
        std::ofstream out(plan.sheet, std::ios::binary | std::ios::trunc);
        if (out) written.push_back(plan.sheet);
        out << cue_sheet(image, names, cd_text);
        out.close();
        if (!out) return fail(plan.sheet + " cannot be written");
        return true;
    }

    std::vector<std::vector<Patch>> patches(plan.data.size());
    for (std::int32_t lba : changed) {
        Place place = place_of(image, lba);
        patches[place.file].push_back({place.offset, lba, stored_span(stored_at(image, lba))});
    }
    for (std::size_t k = 0; k < plan.data.size(); ++k) {
        std::sort(patches[k].begin(), patches[k].end(),
                  [](const Patch& a, const Patch& b) { return a.offset < b.offset; });
        std::string failure;
        if (!copy_patched(image.files[k], first.disc.files[k]->size(), plan.data[k], patches[k],
                          fix, written, failure))
            return fail(failure);
    }

    if (!plan.subchannel.empty()) {
        std::unique_ptr<platform::FileReader> sub =
            platform::open_file_reader(image.subchannel_path);
        std::string failure;
        if (!sub || !copy_patched(image.subchannel_path, sub->size(), plan.subchannel, {}, fix,
                                  written, failure))
            return fail(image.subchannel_path + " cannot be copied to " + plan.subchannel);
    }

    std::vector<std::string> names;
    for (const std::string& file : plan.data) names.push_back(fs::path(file).filename().string());
    std::string sheet;
    if (first.format == &vdrive::kRawFormat) {
        sheet = made_sheet(first, names.front());
    } else if (!read_whole(first.path, sheet)) {
        return fail(first.path + " cannot be read again");
    } else if (first.format != &vdrive::kCloneCdFormat) {
        // A CloneCD sheet names no files: its own name tells them.
        sheet = rename_files(*first.files, sheet, first.path, image, names);
    }
    std::ofstream out(plan.sheet, std::ios::binary | std::ios::trunc);
    if (out) written.push_back(plan.sheet);
    out.write(sheet.data(), static_cast<std::streamsize>(sheet.size()));
    out.close();
    if (!out) return fail(plan.sheet + " cannot be written");
    return true;
}

}  // namespace eccsweep
