// eccsweep's command line: images, and the options that say what to do
// with them, in the usual way (-c or --check, -o FILE, --output FILE or
// --output=FILE, "--" before an image whose name starts with "-").
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace eccsweep {

struct Options {
    std::vector<std::string> images;
    bool check = false;  // report only; write no image
    std::string output;  // the repaired image's name; "" for the one beside the first image
    std::string report;  // where the per-sector JSON report goes; "" for none
    // The C2 pointers of the first image; "" for the file beside it, if any.
    std::string c2;
    bool help = false;
};

// False with `why`, one line for the user, when the command line cannot be
// followed.
bool parse_options(int argc, char** argv, Options& options, std::string& why);

void print_help(std::FILE* out);

}  // namespace eccsweep
