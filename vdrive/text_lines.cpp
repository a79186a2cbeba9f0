#include "vdrive/text_lines.h"

#include <charconv>

namespace vdrive {

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        if (blank(line[at])) {
            ++at;
            continue;
        }
        if (line[at] == '#') break;
        std::size_t end = at;
        if (line[at] == '"') {
            end = line.find('"', at + 1);
            if (end == std::string_view::npos) end = line.size();
            words.push_back(line.substr(at + 1, end - at - 1));
            at = end + 1;
            continue;
        }
        while (end < line.size() && !blank(line[end])) ++end;
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

}  // namespace

std::vector<TextLine> text_lines(std::string_view text) {
    std::vector<TextLine> lines;
    int number = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++number;
        std::vector<std::string_view> words = words_of(line);
        if (!words.empty()) lines.push_back({number, std::move(words)});
    }
    return lines;
}

bool whole_number(std::string_view word, std::int64_t least, std::int64_t most,
                  std::int64_t& value) {
    if (!word.empty() && word[0] == '+') word.remove_prefix(1);
    if (word.empty() || word[0] == '+') return false;
    std::int64_t n = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), n);
    if (error != std::errc{} || end != word.data() + word.size() || n < least || n > most)
        return false;
    value = n;
    return true;
}

std::string on_line(int number, const std::string& what) {
    return "line " + std::to_string(number) + ": " + what;
}

}  // namespace vdrive
