// The plain text files the drive reads beside an image (a drive profile, a
// damage map): lines of words, '#' starting a comment, blank lines
// skipped; what they share in reading them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vdrive {

struct TextLine {
    int number;  // from 1
    std::vector<std::string_view> words;
};

// The lines of `text` that say something, cut into words at blanks. A '#'
// at the start of a word begins a comment; a word in double quotes keeps
// its blanks (the quotes taken off).
std::vector<TextLine> text_lines(std::string_view text);

// A whole word as a decimal number with an optional sign, within
// [least, most].
bool whole_number(std::string_view word, std::int64_t least, std::int64_t most,
                  std::int64_t& value);

// "line N: " and `what`, as each refusal of a line begins.
std::string on_line(int number, const std::string& what);

}  // namespace vdrive
