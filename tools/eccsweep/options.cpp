#include "tools/eccsweep/options.h"

#include <cstring>

namespace eccsweep {
namespace {

enum class Takes { nothing, file };

constexpr char kNoLetter = '\0';

// A letter of 0 is an option with no short form.
struct Known {
    char letter;
    const char* name;
    Takes takes;
};

constexpr Known kKnown[] = {
    {'c', "check", Takes::nothing}, {'h', "help", Takes::nothing},  {'o', "output", Takes::file},
    {'r', "report", Takes::file},   {kNoLetter, "c2", Takes::file},
};

void set(Options& options, const Known& known, const std::string& value) {
    if (known.letter == kNoLetter) {
        if (std::strcmp(known.name, "c2") == 0) options.c2 = value;
        return;
    }
    switch (known.letter) {
        case 'c':
            options.check = true;
            break;
        case 'h':
            options.help = true;
            break;
        case 'o':
            options.output = value;
            break;
        case 'r':
            options.report = value;
            break;
    }
}

const Known* by_letter(char letter) {
    for (const Known& known : kKnown) {
        if (known.letter != kNoLetter && known.letter == letter) return &known;
    }
    return nullptr;
}

const Known* by_name(const std::string& name) {
    for (const Known& known : kKnown) {
        if (name == known.name) return &known;
    }
    return nullptr;
}

}  // namespace

bool parse_options(int argc, char** argv, Options& options, std::string& why) {
    bool only_images = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (only_images || arg.size() < 2 || arg[0] != '-') {
            options.images.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_images = true;
            continue;
        }
        if (arg.compare(0, 2, "--") == 0) {
            std::size_t equals = arg.find('=');
            std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
            const Known* known = by_name(name);
            if (!known) {
                why = "unknown option '--" + name + "'";
                return false;
            }
            std::string value;
            if (known->takes == Takes::nothing) {
                if (equals != std::string::npos) {
                    why = "option '--" + name + "' takes no value";
                    return false;
                }
            } else {
                if (equals != std::string::npos) {
                    value = arg.substr(equals + 1);
                } else if (i + 1 < argc) {
                    value = argv[++i];
                }
                if (value.empty()) {
                    why = "option '--" + name + "' needs a file name";
                    return false;
                }
            }
            set(options, *known, value);
            continue;
        }
        // Short options, several in one argument ("-ch"); one that takes a
        // file takes the rest of the argument or the next one.
        for (std::size_t k = 1; k < arg.size(); ++k) {
            const Known* known = by_letter(arg[k]);
            if (!known) {
                why = std::string("unknown option '-") + arg[k] + "'";
                return false;
            }
            if (known->takes == Takes::nothing) {
                set(options, *known, "");
                continue;
            }
            std::string value;
            if (k + 1 < arg.size()) {
                value = arg.substr(k + 1);
            } else if (i + 1 < argc) {
                value = argv[++i];
            }
            if (value.empty()) {
                why = std::string("option '-") + arg[k] + "' needs a file name";
                return false;
            }
            set(options, *known, value);
            break;
        }
    }
    if (!options.help && options.images.empty()) {
        why = "no image given (eccsweep --help tells how to call it)";
        return false;
    }
    return true;
}

void print_help(std::FILE* out) {
    std::fputs(
        "Usage: eccsweep [OPTION]... IMAGE [IMAGE]...\n"
        "Check every data sector of a raw disc image by its EDC and ECC (Mode 1,\n"
        "Mode 2 Form 1 and Form 2), repair what can be repaired, and write the\n"
        "repaired image beside the first IMAGE as NAME.fixed.bin with a sheet that\n"
        "names it. Several IMAGEs are dumps of one disc: each sector is taken from\n"
        "a dump where it checks good, else from their byte-wise majority, else\n"
        "from a dump that can be repaired.\n"
        "\n"
        "IMAGE is a .cue, .ccd or .toc sheet, or raw 2352-byte sectors (.bin); or a\n"
        "Nero, Alcohol or DiscJuggler image or a CHD, whose repaired copy is raw\n"
        "sectors with a cue sheet (NAME.fixed.cue and .bin, with .sub and .cdt for\n"
        "its subchannel and CD-Text).\n"
        "\n"
        "  -c, --check          check and report only; write no image\n"
        "  -o, --output=FILE    write the repaired image as FILE (the sheet; the data\n"
        "                       file for raw sectors)\n"
        "  -r, --report=FILE    write a JSON report of every sector to FILE\n"
        "      --c2=FILE        the drive's C2 error pointers for the first IMAGE: 294\n"
        "                       bytes a sector, one bit a byte (default: the first\n"
        "                       IMAGE's name with .c2 for its extension, if there)\n"
        "  -h, --help           show this help and exit\n"
        "\n"
        "Exit status:\n"
        " 0  every sector checks good\n"
        " 1  sectors were repaired (or, with --check, can be) and all are good now\n"
        " 2  some sectors cannot be repaired\n"
        " 3  bad input, or a file that cannot be read or written\n",
        out);
}

}  // namespace eccsweep
