// Outside bytes as an error line may show them.
#pragma once

#include <string>
#include <string_view>

namespace cdkit {

// Printable ASCII as it is, anything else (and the backslash) as \xNN, at
// most `most` characters and "..." when there were more.
std::string printable(std::string_view text, std::size_t most = 64);

}  // namespace cdkit
