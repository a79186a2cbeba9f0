// Whether a standard stream reaches a terminal: progress shown to a person
// watching, never written into a file or a pipe.
#pragma once

#include <cstdio>

namespace platform {

bool is_terminal(std::FILE* stream);

}  // namespace platform
