#include "tools/keypeel/repeated_key.h"

#include <algorithm>

namespace keypeel {

namespace {

constexpr std::size_t kShortestPattern = 4096;

}  // namespace

RepeatedKey::RepeatedKey(const std::vector<std::uint8_t>& key) {
    std::size_t repeats = (kShortestPattern + key.size() - 1) / key.size();
    pattern_.reserve(repeats * key.size());
    for (std::size_t i = 0; i < repeats; ++i)
        pattern_.insert(pattern_.end(), key.begin(), key.end());
}

void RepeatedKey::apply(std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        std::size_t run = std::min(count, pattern_.size() - position_);
        const std::uint8_t* key = pattern_.data() + position_;
        for (std::size_t i = 0; i < run; ++i) bytes[i] ^= key[i];
        bytes += run;
        count -= run;
        position_ = (position_ + run) % pattern_.size();
    }
}

}  // namespace keypeel
