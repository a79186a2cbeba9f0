// The sizes and offsets of the records the programs pass to the system, as
// our own declarations give them and as the system's headers do. Two files,
// since the system's control-code macros and our constants of the same names
// cannot meet in one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace record_layouts {

struct Field {
    std::string name;
    std::size_t value;
};

std::vector<Field> ours();
std::vector<Field> systems();

}  // namespace record_layouts
